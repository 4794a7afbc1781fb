// The demo viewer on a virtual desktop: its window shows the logo of the committed LOGO.PAS at
// columns 57..262 and rows 50..102, scaled 3 x and stretched to 4:3, in the colours of LOGOPAL.PAS,
// the rest in entry 0; Enter closes the window and ends the program with exit code 0, whether it
// is typed at the standard input or in the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "tests/display/child.h"
#include "tests/display/window_check.h"
#include "tests/display/x_desktop.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

// The values of a generated file's Db lines, in file order.
std::vector<uint8_t> DbValues(const std::string& path) {
  std::ifstream file(path);
  std::vector<uint8_t> values;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with("Db ")) continue;
    std::istringstream items(line.substr(3, line.find(';') - 3));
    std::string item;
    while (std::getline(items, item, ',')) values.push_back(static_cast<uint8_t>(std::stoi(item)));
  }
  return values;
}

// The viewer on a desktop of its own, its standard output and error in files.
class ViewerOnDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_.ok()) GTEST_SKIP() << desktop_.why();
    client_ = std::make_unique<testsupport::DesktopClient>(desktop_.display());
    ASSERT_TRUE(client_->ok());
  }
  // Starts the viewer and waits for its window: window_ is 0 when none came.
  void StartViewer() {
    testsupport::ChildOptions options;
    options.args = {testsupport::BinPath("testvorn")};
    options.env = {
        "DISPLAY=" + desktop_.display(),
        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(LSAN_SUPPRESSIONS)};
    options.stdout_file = dir_ / "stdout.txt";
    options.stderr_file = dir_ / "stderr.txt";
    viewer_ = std::make_unique<testsupport::Child>(options);
    window_ = client_->WaitForWindowOf(viewer_->pid(), std::chrono::seconds(10));
  }
  std::string Errors() { return testsupport::ReadFile(dir_ / "stderr.txt"); }

  testsupport::VirtualDesktop desktop_;
  std::unique_ptr<testsupport::DesktopClient> client_;
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Child> viewer_;
  unsigned long window_ = 0;
};

using TestVornWindow = ViewerOnDesktop;

TEST_F(TestVornWindow, ShowsTheLogoInItsColoursUntilEnter) {
  const std::vector<uint8_t> logo = DbValues(testsupport::SourcePath("testvorn/LOGO.PAS"));
  const std::vector<uint8_t> palette = DbValues(testsupport::SourcePath("testvorn/LOGOPAL.PAS"));
  ASSERT_EQ(logo.size(), 206u * 54u);
  ASSERT_EQ(palette.size(), 768u);

  StartViewer();
  ASSERT_NE(window_, 0u) << Errors();
  testsupport::DesktopClient& client = *client_;
  testsupport::Child& viewer = *viewer_;
  const unsigned long window = window_;
  EXPECT_EQ(client.Title(window), "TestVorn");
  const testsupport::WindowPlace place = client.Place(window);
  EXPECT_EQ(place.width, 960);
  EXPECT_EQ(place.height, 720);

  auto colour = [&palette](int index) {
    return platform::ToRgb8({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]});
  };
  EXPECT_TRUE(testsupport::WindowShows(
      desktop_.display(), place,
      [&](int x, int y) {
        // 53 of the logo's 54 rows are shown.
        if (x < 57 || x > 262 || y < 50 || y > 102) return colour(0);
        return colour(logo[(y - 50) * 206 + (x - 57)]);
      },
      "testvorn"));

  viewer.Send("\r");
  EXPECT_EQ(viewer.Wait(), 0) << Errors();
  EXPECT_FALSE(client.HasWindow(viewer.pid()));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "stdout.txt"), "") << "the viewer prints nothing";
}

// Keys typed in the viewer's window, as a person at the desktop types them: its standard input is
// a pipe that stays open and brings no Enter, so only the window's keys can end the wait.
struct WindowTyping {
  const char* name;
  std::vector<std::string> text;  // xdotool commands that type the line's text (W: the window)
  std::string enter;              // the xdotool command that ends the wait
};

void PrintTo(const WindowTyping& typing, std::ostream* os) {
  *os << typing.name;
}

class TestVornWindowKeys : public ViewerOnDesktop,
                           public testing::WithParamInterface<WindowTyping> {};

// Runs `command` for xdotool on `display`, with W standing for `window`; its exit status.
int Xdotool(const std::string& display, unsigned long window, std::string command) {
  for (size_t at = command.find('W'); at != std::string::npos; at = command.find('W', at)) {
    const std::string id = std::to_string(window);
    command.replace(at, 1, id);
    at += id.size();
  }
  return std::system(("DISPLAY=" + display + " xdotool " + command).c_str());
}

TEST_P(TestVornWindowKeys, EndTheWaitAtEnter) {
  const WindowTyping& typing = GetParam();
  StartViewer();
  ASSERT_NE(window_, 0u) << Errors();
  testsupport::DesktopClient& client = *client_;
  testsupport::Child& viewer = *viewer_;
  const unsigned long window = window_;

  for (const std::string& command : typing.text) {
    ASSERT_EQ(Xdotool(desktop_.display(), window, command), 0) << command;
  }
  if (!typing.text.empty()) {
    // The text is the line's, not its end: the viewer waits on. Its window is drawn over and
    // uncovered; drawn again, the viewer has handled every event before that one and queued the
    // keys typed above. The wait takes queued keys before its input, so once it has read a byte
    // of text sent now, it has taken those keys and waits on. (A wait that had ended would not
    // read it: the last picture stands a moment before the program ends, drawn when uncovered.)
    ASSERT_TRUE(client.MarkAndExpose(window));
    ASSERT_TRUE(testsupport::Eventually([&] {
      return !client.MarkShows(window) || !viewer.Running();
    })) << "the window was not drawn again";
    viewer.Send(".");
    const auto read_or_ended = [&] { return viewer.UnreadInput() == 0 || !viewer.Running(); };
    ASSERT_TRUE(testsupport::Eventually(read_or_ended));
    ASSERT_EQ(viewer.UnreadInput(), 0) << "the wait ended before Enter";
    ASSERT_TRUE(viewer.Running()) << "the wait ended before Enter";
    EXPECT_TRUE(client.HasWindow(viewer.pid()));
  }
  // The window may be gone before the key's release is sent: xdotool's status says nothing here.
  Xdotool(desktop_.display(), window, typing.enter);
  EXPECT_EQ(viewer.Wait(std::chrono::seconds(10)), 0) << Errors();
  EXPECT_FALSE(client.HasWindow(viewer.pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Typing, TestVornWindowKeys,
    testing::Values(
        WindowTyping{"Return", {}, "key --window W Return"},
        WindowTyping{"KeypadEnterInTheFocusedWindow", {}, "windowfocus --sync W key KP_Enter"},
        WindowTyping{"TextThenReturn", {"type --window W 'typed text'"}, "key --window W Return"},
        WindowTyping{"ControlKeysThenReturn",
                     {"key --window W BackSpace Escape Tab ctrl+j"},
                     "key --window W Return"},
        // Ctrl-Z gives character 26, the end-of-file mark, which ends the wait early.
        WindowTyping{"TextThenCtrlZ", {"type --window W abc"}, "key --window W ctrl+z"}),
    [](const testing::TestParamInfo<WindowTyping>& item) { return std::string(item.param.name); });

}  // namespace
