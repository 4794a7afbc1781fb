// Loading SDL2 at run time: the real library gives the whole table; a file that is not there, or a
// library that is not SDL, gives none, and the table is left empty.
#include "platform/sdl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoadSdl, FillsTheWholeTableFromTheRealLibrary) {
  platform::SdlFunctions sdl;
  ASSERT_TRUE(platform::LoadSdl(platform::kSdlLibraryFile, sdl));
  EXPECT_NE(sdl.SetHint, nullptr);
  EXPECT_NE(sdl.CreateWindow, nullptr);
  EXPECT_NE(sdl.UpperBlit, nullptr);
  EXPECT_NE(sdl.FreeSurface, nullptr);
  EXPECT_NE(platform::SdlLibrary(), nullptr);
}

TEST(LoadSdl, GivesNoTableWithoutTheLibrary) {
  struct Case {
    const char* file;
    const char* what;
  };
  for (const Case& c : {Case{"libvgapas-no-such-library.so.0", "a file that is not there"},
                        Case{"libm.so.6", "a library without SDL's functions"}}) {
    platform::SdlFunctions sdl;
    ASSERT_TRUE(platform::LoadSdl(platform::kSdlLibraryFile, sdl));  // a full table to clear
    EXPECT_FALSE(platform::LoadSdl(c.file, sdl)) << c.what;
    EXPECT_EQ(sdl.SetHint, nullptr) << c.what;
    EXPECT_EQ(sdl.FreeSurface, nullptr) << c.what;
  }
}

}  // namespace
