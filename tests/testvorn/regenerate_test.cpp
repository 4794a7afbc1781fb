// The committed LOGO.PAS and LOGOPAL.PAS are what the real brakto and trimbel make of the sample
// today: regenerate.py remakes both in a temporary folder and they must match byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/pty_session.h"

namespace {

TEST(Regenerate, CommittedFilesEqualAFreshConversionOfTheSample) {
  testsupport::TempDir dir;
  const std::string command = std::string("'") + PYTHON3 + "' '" +
                              testsupport::SourcePath("testvorn/regenerate.py") + "' --brakto '" +
                              BRAKTO + "' --trimbel '" + TRIMBEL + "' --out '" + dir.path() +
                              "' 2>'" + (dir / "errors") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << testsupport::ReadFile(dir / "errors");
  for (const char* name : {"LOGO.PAS", "LOGOPAL.PAS"}) {
    SCOPED_TRACE(name);
    const std::string fresh = testsupport::ReadFile(dir / name);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh ==
                testsupport::ReadFile(testsupport::SourcePath(std::string("testvorn/") + name)))
        << "run testvorn/regenerate.py to bring the committed file up to date";
  }
}

}  // namespace
