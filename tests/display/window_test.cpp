// The window on a virtual desktop: the probe program's picture at its scaled place in its
// colours, kept current while the program waits, gone at text mode; closing it is a break.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "platform/bios.h"
#include "platform/colour.h"
#include "platform/display.h"
#include "platform/display_state.h"
#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/sdl_window.h"
#include "tests/display/child.h"
#include "tests/display/probe_pattern.h"
#include "tests/display/window_check.h"
#include "tests/display/x_desktop.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::Child;
using testsupport::ChildOptions;

platform::Rgb8 ProbeColour(int x, int y) {
  return platform::ToRgb8(probe::PaletteEntry(probe::PixelAt(x, y)));
}

// The whole factor: 3 when 960 x 720 fits the desktop, less on a smaller one, never 0.
TEST(WindowScale, IsTheLargestWholeFactorUpToThreeThatFits) {
  struct Case {
    int width, height, scale;
  };
  for (const Case& c : {Case{1280, 1024, 3}, Case{3840, 2160, 3}, Case{960, 720, 3},
                        Case{959, 720, 2}, Case{960, 719, 2}, Case{1024, 600, 2}, Case{639, 480, 1},
                        Case{320, 200, 1}, Case{0, 0, 1}}) {
    EXPECT_EQ(platform::WindowScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
  }
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_.ok()) GTEST_SKIP() << desktop_.why();
    client_ = std::make_unique<testsupport::DesktopClient>(desktop_.display());
    ASSERT_TRUE(client_->ok()) << "cannot reach " << desktop_.display();
  }

  ChildOptions Probe(std::vector<std::string> args) {
    ChildOptions options;
    options.args = {PROBE_PATH};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = {"DISPLAY=" + desktop_.display()};
    // The window system's libraries keep caches to the end; they are not the program's leaks.
    options.env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                          std::string(LSAN_SUPPRESSIONS));
    options.stdout_file = dir_ / "stdout.txt";
    options.stderr_file = dir_ / "stderr.txt";
    return options;
  }

  testsupport::VirtualDesktop desktop_;
  std::unique_ptr<testsupport::DesktopClient> client_;
  testsupport::TempDir dir_;
};

TEST_F(WindowTest, ShowsTheProbeScaledUntilTextMode) {
  Child probe(Probe({dir_ / "probe.txt", "--recolour", "--linger"}));
  const unsigned long window = client_->WaitForWindowOf(probe.pid(), std::chrono::seconds(10));
  ASSERT_NE(window, 0u) << testsupport::ReadFile(dir_ / "stderr.txt");
  EXPECT_EQ(client_->Title(window), "window_probe");

  // 3 x on a 1280 x 1024 desktop, 200 rows shown 240 tall: 960 x 720.
  const testsupport::WindowPlace place = client_->Place(window);
  EXPECT_EQ(place.width, 960);
  EXPECT_EQ(place.height, 720);
  EXPECT_TRUE(testsupport::WindowShows(desktop_.display(), place, ProbeColour, "probe"));

  // A colour table change while the program waits shows without anything drawn.
  probe.Send("\n");
  EXPECT_TRUE(testsupport::WindowShows(
      desktop_.display(), place,
      [](int x, int y) {
        const uint8_t index = probe::PixelAt(x, y);
        return platform::ToRgb8(index == probe::kRecolouredEntry ? probe::kRecoloured
                                                                 : probe::PaletteEntry(index));
      },
      "probe-recoloured"));

  // Text mode closes the window; the program is still running.
  probe.Send("\n");
  EXPECT_TRUE(testsupport::Eventually([&] { return !client_->HasWindow(probe.pid()); },
                                      std::chrono::seconds(5), std::chrono::milliseconds(20)));
  EXPECT_TRUE(probe.Running());

  probe.Send("\n");
  EXPECT_EQ(probe.Wait(), 0);
  // What the program wrote is its own.
  std::string want;
  for (int i = 0; i < probe::kFileLines; ++i) want += probe::FileLine(i) + "\r\n";
  EXPECT_EQ(testsupport::ReadFile(dir_ / "probe.txt"), want);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "stdout.txt"), std::string(probe::kStdoutText) + "\r\n");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "stderr.txt"), "display=window\n");
}

// trimbel --show --fade: the fade played in the window through the colour table, a step a frame,
// its last step (every colour the colour faded to) held on the screen before text mode.
TEST_F(WindowTest, TrimbelPlaysItsFadeInTheWindow) {
  ChildOptions options = Probe({});
  options.args = {testsupport::BinPath("trimbel"),
                  "-o",
                  dir_ / "FADE.PAS",
                  "-n",
                  "Fade",
                  "--fade",
                  "8:63,0,0",
                  "--show",
                  testsupport::SourcePath("testvorn/logo.pcx")};
  Child trimbel(options);
  const unsigned long window = client_->WaitForWindowOf(trimbel.pid(), std::chrono::seconds(10));
  ASSERT_NE(window, 0u) << testsupport::ReadFile(dir_ / "stderr.txt");
  const testsupport::WindowPlace place = client_->Place(window);
  EXPECT_TRUE(testsupport::WindowShows(
      desktop_.display(), place,
      [](int, int) {
        return platform::Rgb8{255, 0, 0};
      },
      "fade-red"));
  EXPECT_EQ(trimbel.Wait(), 0);
  EXPECT_FALSE(client_->HasWindow(trimbel.pid()));
  EXPECT_NE(testsupport::ReadFile(dir_ / "FADE.PAS").find("Procedure Fade8;"), std::string::npos);
}

// A library under SDL2's name that is no SDL2: no window on the desktop, the program runs on
// headless (the terminal is "dumb") and writes what it always writes.
TEST_F(WindowTest, WithoutSdlAtRunTimeTheProgramRunsWithoutAWindow) {
  ChildOptions options = Probe({});
  options.env.push_back("LD_LIBRARY_PATH=" + std::string(SDL2_STAND_IN_DIR));
  Child probe(options);
  probe.Send("\n");
  EXPECT_EQ(probe.Wait(), 0);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "stderr.txt"), "display=headless\n");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "stdout.txt"), std::string(probe::kStdoutText) + "\r\n");
  EXPECT_FALSE(client_->HasWindow(probe.pid()));
}

// A person ends the program from its window: the close button, Ctrl-C typed in it, or the end of
// the desktop session under it.
class WindowClose;
struct CloseCase {
  const char* name;
  void (*close)(WindowClose& test, unsigned long window);
};
// Names the case in test output.
inline void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowClose : public WindowTest, public testing::WithParamInterface<CloseCase> {
 public:
  testsupport::VirtualDesktop& desktop() { return desktop_; }
  std::unique_ptr<testsupport::DesktopClient>& client() { return client_; }
};

TEST_P(WindowClose, IsABreak) {
  Child probe(Probe({}));
  const unsigned long window = client_->WaitForWindowOf(probe.pid(), std::chrono::seconds(10));
  ASSERT_NE(window, 0u) << testsupport::ReadFile(dir_ / "stderr.txt");
  ASSERT_TRUE(testsupport::WindowShows(desktop_.display(), client_->Place(window), ProbeColour,
                                       std::string("probe-") + GetParam().name));
  GetParam().close(*this, window);
  EXPECT_EQ(probe.Wait(std::chrono::seconds(10)), 255)
      << testsupport::ReadFile(dir_ / "stderr.txt");
  if (client_ != nullptr) {
    EXPECT_FALSE(client_->HasWindow(probe.pid()));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowClose,
                         testing::Values(CloseCase{"CloseButton",
                                                   [](WindowClose& test, unsigned long window) {
                                                     test.client()->AskToClose(window);
                                                   }},
                                         CloseCase{"CtrlC",
                                                   [](WindowClose& test, unsigned long window) {
                                                     const std::string command =
                                                         "DISPLAY=" + test.desktop().display() +
                                                         " xdotool windowfocus --sync " +
                                                         std::to_string(window) + " key ctrl+c";
                                                     ASSERT_EQ(std::system(command.c_str()), 0)
                                                         << command;
                                                   }},
                                         CloseCase{"DesktopEnds",
                                                   [](WindowClose& test, unsigned long) {
                                                     test.client().reset();
                                                     test.desktop().Stop();
                                                   }}),
                         [](const testing::TestParamInfo<CloseCase>& item) {
                           return std::string(item.param.name);
                         });

// Runs one after another in one process, as the tests run programs: each opens its own window
// while the window system lives. Once a desktop has ended under a run, SDL's video cannot be
// started again in this process, so a later run gets the display it would get without a window
// (not a window that never opens), and nothing of the lost run's display is left in its state.
TEST(WindowInProcess, EachRunOpensItsWindowUntilADesktopIsLost) {
  const auto set_mode = [](uint8_t mode) {
    platform::Registers regs;
    regs.ax = mode;
    platform::Int10(regs);
  };
  const auto fresh_run_on = [&](testsupport::VirtualDesktop& desktop) {
    setenv("DISPLAY", desktop.display().c_str(), 1);
    platform::StartFreshRun();
    platform::AttachDisplay();
    set_mode(platform::kMode13h);
  };
  const auto has_window = [](testsupport::VirtualDesktop& desktop) {
    testsupport::DesktopClient client(desktop.display());
    return client.ok() && client.WaitForWindowOf(getpid(), std::chrono::seconds(10)) != 0;
  };

  testsupport::VirtualDesktop first;
  if (!first.ok()) GTEST_SKIP() << first.why();
  for (int run = 0; run < 2; ++run) {
    fresh_run_on(first);
    ASSERT_EQ(platform::AttachedDisplay(), platform::DisplayKind::Window) << "run " << run;
    ASSERT_TRUE(has_window(first)) << "run " << run;
  }
  first.Stop();
  // The run notices the loss as it keeps its window current: a break, as a closed window is.
  ASSERT_TRUE(testsupport::Eventually([] {
    platform::KeepDisplayCurrent();
    return platform::BreakRequested();
  }));
  ASSERT_TRUE(platform::TheDisplayState().display_lost);

  testsupport::VirtualDesktop second;
  ASSERT_TRUE(second.ok()) << second.why();
  fresh_run_on(second);
  EXPECT_FALSE(platform::TheDisplayState().display_lost);
  EXPECT_FALSE(platform::BreakRequested());
  EXPECT_NE(platform::AttachedDisplay(), platform::DisplayKind::Window);
  testsupport::DesktopClient client(second.display());
  ASSERT_TRUE(client.ok());
  EXPECT_FALSE(client.HasWindow(getpid()));
  set_mode(platform::kModeText);
  platform::StartFreshRun();
}

}  // namespace
