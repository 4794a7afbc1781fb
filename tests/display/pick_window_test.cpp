// --pick in a window on a virtual desktop, driven as a person drives it (xdotool's pointer and
// keys through the X server): a drag over the sample's logo at the window's scale writes the
// committed LOGO.PAS byte for byte, the corners show in the title while dragging, the frame is
// drawn over the picture and nothing else of it changes, and Esc cancels with exit code 3.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/display/child.h"
#include "tests/display/x_desktop.h"
#include "tests/support/eventually.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::ReadFile;
using testsupport::SourcePath;

// The window position at the middle of picture pixel `pixel`, on a window `extent` wide showing
// `screen` pixels: (pixel + 1/2) * extent / screen.
int Middle(int pixel, int extent, int screen) {
  return (2 * pixel + 1) * extent / (2 * screen);
}

class PickInAWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_.ok()) GTEST_SKIP() << desktop_.why();
    client_ = std::make_unique<testsupport::DesktopClient>(desktop_.display());
    ASSERT_TRUE(client_->ok());
    testsupport::WriteFile(dir_ / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  }

  // Starts brakto --pick for LOGO.PAS of `picture` in a window; false when its pick did not come
  // up.
  bool Start(const std::string& picture = "logo.pcx") {
    testsupport::ChildOptions options;
    options.args = {
        testsupport::BinPath("brakto"), "--pick", "-o", "LOGO.PAS", "-n", "Logo", picture};
    options.cwd = dir_.path();
    options.env = {
        "DISPLAY=" + desktop_.display(),
        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(LSAN_SUPPRESSIONS)};
    options.stderr_file = dir_ / "stderr.txt";
    brakto_ = std::make_unique<testsupport::Child>(options);
    window_ = client_->WaitForWindowOf(brakto_->pid(), std::chrono::seconds(10));
    if (window_ == 0) return false;
    place_ = client_->Place(window_);
    return TitleShows("brakto: 0,0  drag");
  }

  bool TitleShows(const std::string& text) {
    return testsupport::Eventually(
        [&] { return client_->Title(window_).find(text) != std::string::npos; });
  }

  // xdotool with the window's id for W; its exit status. A key that ends the pick is sent as its
  // press alone (`keydown`): the pick ends at the press and its window goes, so that a release sent
  // behind it would find no window (BadWindow) once the program is quick enough.
  int Xdotool(std::string command) {
    const std::string id = std::to_string(window_);
    for (size_t at = command.find('W'); at != std::string::npos; at = command.find('W', at)) {
      command.replace(at, 1, id);
      at += id.size();
    }
    return std::system(("DISPLAY=" + desktop_.display() + " xdotool " + command).c_str());
  }

  // Where picture pixel (x, y) is in the window, as "X Y" for xdotool.
  std::string At(int x, int y) const {
    return std::to_string(Middle(x, place_.width, 320)) + " " +
           std::to_string(Middle(y, place_.height, 200));
  }

  // Presses the button over picture pixel `from`, drags over `over` to `to` and lets go there.
  void Drag(int fx, int fy, int ox, int oy, int tx, int ty) {
    ASSERT_EQ(Xdotool("mousemove --window W " + At(fx, fy) + " mousedown 1"), 0) << Errors();
    ASSERT_EQ(Xdotool("mousemove --window W " + At(ox, oy)), 0) << Errors();
    ASSERT_EQ(Xdotool("mousemove --window W " + At(tx, ty) + " mouseup 1"), 0) << Errors();
  }

  std::string Errors() { return ReadFile(dir_ / "stderr.txt"); }

  testsupport::VirtualDesktop desktop_;
  std::unique_ptr<testsupport::DesktopClient> client_;
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Child> brakto_;
  unsigned long window_ = 0;
  testsupport::WindowPlace place_;
};

struct DragCase {
  const char* name;
  int from_x, from_y, over_x, over_y, to_x, to_y;
};

void PrintTo(const DragCase& d, std::ostream* os) {
  *os << d.name;
}

class PickDrag : public PickInAWindow, public testing::WithParamInterface<DragCase> {};

TEST_P(PickDrag, WritesTheFileOfTheTypedAnswers) {
  const DragCase& d = GetParam();
  ASSERT_TRUE(Start()) << Errors();
  EXPECT_EQ(place_.width, 960);
  EXPECT_EQ(place_.height, 720);
  Drag(d.from_x, d.from_y, d.over_x, d.over_y, d.to_x, d.to_y);
  EXPECT_TRUE(TitleShows("brakto: 57,50-262,103 206x54")) << client_->Title(window_);
  ASSERT_EQ(Xdotool("keydown --window W Return"), 0) << Errors();
  EXPECT_EQ(brakto_->Wait(), 0) << Errors();
  EXPECT_EQ(Errors(), "brakto: -r 57,50,262,103\n");
  EXPECT_EQ(ReadFile(dir_ / "LOGO.PAS"), ReadFile(SourcePath("testvorn/LOGO.PAS")));
  EXPECT_FALSE(client_->HasWindow(brakto_->pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PickDrag,
    testing::Values(DragCase{"TopLeftToBottomRight", 57, 50, 300, 190, 262, 103},
                    DragCase{"BottomRightToTopLeft", 262, 103, 0, 0, 57, 50}),
    [](const testing::TestParamInfo<DragCase>& item) { return std::string(item.param.name); });

TEST_F(PickInAWindow, EscCancelsAndWritesNothing) {
  ASSERT_TRUE(Start()) << Errors();
  Drag(10, 10, 20, 20, 30, 30);
  ASSERT_TRUE(TitleShows("brakto: 10,10-30,30 21x21"));
  ASSERT_EQ(Xdotool("keydown --window W Escape"), 0) << Errors();
  EXPECT_EQ(brakto_->Wait(), 3) << Errors();
  EXPECT_EQ(Errors(), "brakto: logo.pcx: no rectangle picked: the pick was cancelled\n");
  EXPECT_FALSE(testsupport::FileExists(dir_ / "LOGO.PAS"));
}

// A sheet larger than the screen: four notches of the wheel scroll it down by 64 rows, two with
// Shift right by 32 columns, and a drag over the screen's pixels picks the sheet's, as a run given
// them with -r writes them.
TEST_F(PickInAWindow, TheWheelScrollsALargeSheet) {
  testsupport::WritePlaceSheet(dir_ / "sheet.pcx", 700, 300);
  const std::string reference = "cd '" + dir_.path() + "' && '" + testsupport::BinPath("brakto") +
                                "' -o REF.PAS -n Logo -r 42,74,52,84 sheet.pcx";
  ASSERT_EQ(std::system(reference.c_str()), 0);

  ASSERT_TRUE(Start("sheet.pcx")) << Errors();
  ASSERT_EQ(Xdotool("mousemove --window W " + At(100, 100) + " click --repeat 4 5"), 0) << Errors();
  // With Shift, two notches sideways: 32 columns.
  ASSERT_EQ(Xdotool("keydown --window W Shift_L click --repeat 2 5 keyup --window W Shift_L"), 0)
      << Errors();
  Drag(10, 10, 15, 15, 20, 20);
  EXPECT_TRUE(TitleShows("brakto: 42,74-52,84 11x11")) << client_->Title(window_);
  ASSERT_EQ(Xdotool("keydown --window W Return"), 0) << Errors();
  EXPECT_EQ(brakto_->Wait(), 0) << Errors();
  EXPECT_EQ(ReadFile(dir_ / "LOGO.PAS"), ReadFile(dir_ / "REF.PAS"));
}

// The frame stands over the presented picture: between a screenshot before the drag and one after
// it, only the window pixels of the frame differ, each in black or white against the pixel it
// covers, one window pixel wide at the outermost columns and rows of the picked pixels.
TEST_F(PickInAWindow, DrawsTheFrameOverThePictureAndNothingElse) {
  ASSERT_TRUE(Start()) << Errors();
  testsupport::Picture before;
  ASSERT_TRUE(testsupport::Screenshot(desktop_.display(), before));
  Drag(57, 50, 100, 100, 262, 103);
  ASSERT_TRUE(TitleShows("brakto: 57,50-262,103 206x54"));
  testsupport::Picture after;
  // The title changes as the frame is presented: wait until the screenshot shows it.
  const int left = 57 * 3;
  const int right = 263 * 3 - 1;
  const int top = (50 * 720 + 199) / 200;
  const int bottom = (104 * 720 + 199) / 200 - 1;
  auto framed = [&](int x, int y) {
    return ((x == left || x == right) && y >= top && y <= bottom) ||
           ((y == top || y == bottom) && x >= left && x <= right);
  };
  ASSERT_TRUE(testsupport::Eventually([&] {
    return testsupport::Screenshot(desktop_.display(), after) &&
           !(after.At(place_.x + left, place_.y + top) ==
             before.At(place_.x + left, place_.y + top));
  })) << "no frame shown";
  int differing = 0;
  for (int y = 0; y < place_.height; ++y) {
    for (int x = 0; x < place_.width; ++x) {
      const platform::Rgb8 was = before.At(place_.x + x, place_.y + y);
      const platform::Rgb8 now = after.At(place_.x + x, place_.y + y);
      if (!framed(x, y)) {
        if (!(now == was)) ++differing;
        continue;
      }
      const int luma = (299 * was.r + 587 * was.g + 114 * was.b) / 1000;
      const platform::Rgb8 ink =
          luma >= 128 ? platform::Rgb8{0, 0, 0} : platform::Rgb8{255, 255, 255};
      EXPECT_TRUE(now == ink) << x << "," << y;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels changed beside the frame";
  ASSERT_EQ(Xdotool("keydown --window W Escape"), 0) << Errors();
  EXPECT_EQ(brakto_->Wait(), 3) << Errors();
}

}  // namespace
