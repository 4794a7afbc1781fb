// --pick on a real terminal emulator (tmux): the rectangle of the README's sample picked with the
// keys writes the committed file byte for byte, quiet and in the dialogue; Esc cancels with exit
// code 3 and writes nothing; the terminal is given back as it was found (its settings as stty
// reads them, the normal screen as tmux shows it). Pieces given are drawn and the picked ones
// added, several can be picked, and on a sheet larger than the screen the corners are the
// sheet's: each writes the file that the same rectangles given with -r write. A 256-colour PCX is
// shown from the file its check opened, opened once: a picture moved over its name after its
// prompt is not the one shown.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::BinPath;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempDir;

// What a command prints on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (const char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// A tmux server of the test's own (its socket in the test's folder, no configuration read) with
// one session of 100 x 30 running `command`.
class Tmux {
 public:
  Tmux(const TempDir& dir, const std::string& command)
      : tmux_("tmux -S " + Quoted(dir / "tmux.socket") + " -f /dev/null ") {
    ok_ = Run("new-session -d -s pick -x 100 -y 30 " + Quoted(command)) == 0;
  }
  ~Tmux() { Run("kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool ok() const { return ok_; }
  // The pane's screen as tmux shows it, line after line.
  std::string Screen() const { return Output(tmux_ + "capture-pane -p -t pick"); }
  // The same with the cells' colours as escapes.
  std::string ScreenWithColours() const { return Output(tmux_ + "capture-pane -e -p -t pick"); }
  bool ScreenShows(const std::string& text) const {
    // Each look starts tmux: a look every 10 ms.
    return testsupport::Eventually([&] { return Screen().find(text) != std::string::npos; },
                                   std::chrono::seconds(10), std::chrono::milliseconds(10));
  }
  // Keys as tmux names them ("Right", "S-Right", "Escape"), or text typed as it is.
  void Keys(const std::vector<std::string>& keys) const {
    std::string command = "send-keys -t pick";
    for (const std::string& key : keys) command.append(" ").append(Quoted(key));
    EXPECT_EQ(Run(command), 0) << command;
  }
  void Text(const std::string& text) const {
    EXPECT_EQ(Run("send-keys -t pick -l " + Quoted(text)), 0) << text;
  }

 private:
  int Run(const std::string& what) const { return std::system((tmux_ + what).c_str()); }

  std::string tmux_;
  bool ok_ = false;
};

struct PickCase {
  const char* name;
  std::vector<std::string> args;     // behind brakto --pick
  std::vector<std::string> answers;  // typed at the dialogue's prompts, in turn
  std::vector<std::string> keys;     // the pick's keys, before the last one
  std::string last;                  // the key that ends the pick
  int exit_code;
  std::string errors;         // the standard error
  bool written;               // LOGO.PAS written, as the committed file
  std::string on_the_screen;  // what the normal screen shows afterwards
};

void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<std::string> kQuiet = {"-o", "LOGO.PAS", "-n", "Logo", "logo.pcx"};
const std::vector<std::string> kByCounts = {"5", "7", "Right", "5",     "0", "Down", "Space",
                                            "2", "0", "5",     "Right", "5", "3",    "Down"};
// 57 = 7 x 8 + 1, 50 = 6 x 8 + 2, 205 = 25 x 8 + 5, 53 = 6 x 8 + 5.
const std::vector<std::string> kByShift = {"7",     "S-Right", "Right",  "6", "S-Down",  "Down",
                                           "Down",  "Space",   "2",      "5", "S-Right", "5",
                                           "Right", "6",       "S-Down", "5", "Down"};
// As tmux shows them: the blank behind each left out.
const std::vector<std::string> kPrompts = {
    "Pcx Filename...........:", "Pascal Filename........:", "Picture procedure......:"};

class PickOnTheTerminal : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickOnTheTerminal, WritesTheTypedAnswersFile) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const PickCase& c = GetParam();
  TempDir dir;
  testsupport::WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  std::string command = "cd " + Quoted(dir.path()) +
                        " && stty -g > before.stty; env -u DISPLAY -u WAYLAND_DISPLAY " +
                        Quoted(BinPath("brakto")) + " --pick";
  for (const std::string& arg : c.args) command.append(" ").append(Quoted(arg));
  command += " 2> errors.txt; echo $? > exit.txt; stty -g > after.stty; exec sleep 600";
  Tmux tmux(dir, command);
  ASSERT_TRUE(tmux.ok()) << "tmux did not start";
  for (size_t i = 0; i < c.answers.size(); ++i) {
    ASSERT_TRUE(tmux.ScreenShows(kPrompts[i])) << tmux.Screen();
    tmux.Text(c.answers[i]);
    tmux.Keys({"Enter"});
  }
  // The pick's status line, on the terminal's last row.
  ASSERT_TRUE(tmux.ScreenShows("0,0  arrows, Space: first corner")) << tmux.Screen();
  tmux.Keys(c.keys);
  if (c.exit_code == 0) {
    ASSERT_TRUE(tmux.ScreenShows("57,50-262,103 206x54  Enter: accept")) << tmux.Screen();
  }
  tmux.Keys({c.last});
  ASSERT_TRUE(testsupport::Eventually([&] { return !ReadFile(dir / "after.stty").empty(); },
                                      std::chrono::seconds(20)))
      << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "exit.txt"), std::to_string(c.exit_code) + "\n");
  EXPECT_EQ(ReadFile(dir / "errors.txt"), c.errors);
  if (c.written) {
    EXPECT_EQ(ReadFile(dir / "LOGO.PAS"), ReadFile(SourcePath("testvorn/LOGO.PAS")));
  } else {
    EXPECT_FALSE(FileExists(dir / "LOGO.PAS"));
  }
  EXPECT_EQ(ReadFile(dir / "after.stty"), ReadFile(dir / "before.stty")) << "the settings found";
  const std::string screen = tmux.Screen();
  EXPECT_EQ(screen.find("\xe2\x96\x80"), std::string::npos) << "the picture's screen left\n"
                                                            << screen;
  EXPECT_NE(screen.find(c.on_the_screen), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickOnTheTerminal,
    ::testing::Values(PickCase{"QuietByCounts",
                               kQuiet,
                               {},
                               kByCounts,
                               "Enter",
                               0,
                               "brakto: -r 57,50,262,103\n",
                               true,
                               ""},
                      PickCase{"QuietByShiftArrows",
                               kQuiet,
                               {},
                               kByShift,
                               "Enter",
                               0,
                               "brakto: -r 57,50,262,103\n",
                               true,
                               ""},
                      PickCase{"InTheDialogue",
                               {},
                               {"logo.pcx", "LOGO.PAS", "Logo"},
                               kByCounts,
                               "Enter",
                               0,
                               "",
                               true,
                               "X1 Coord (left)........: 57\nY1 Coord (up)..........: 50\n"
                               "X2 Coord (right).......: 262\nY2 Coord (down)........: 103\n\n"
                               "Picture size:..........: 11124 bytes\n\nSuccesfully converted!"},
                      PickCase{"EscCancels",
                               kQuiet,
                               {},
                               {"5", "Right", "Space", "Right"},
                               "Escape",
                               3,
                               "brakto: logo.pcx: no rectangle picked: the pick was cancelled\n",
                               false,
                               ""},
                      PickCase{"EscCancelsTheDialogue",
                               {},
                               {"logo.pcx", "LOGO.PAS", "Logo"},
                               {"Space"},
                               "Escape",
                               3,
                               "",
                               false,
                               "No rectangle picked: the pick was cancelled."}),
    [](const auto& item) { return std::string(item.param.name); });

// Several pieces and a large sheet: what the pick writes against what a run given the same
// rectangles with -r writes.
struct PiecesCase {
  const char* name;
  std::vector<std::string> args;       // behind brakto --pick -o OUT.PAS -n Logo
  std::vector<std::string> keys;       // the pick's keys before Enter
  std::string status;                  // the status line before Enter
  std::vector<std::string> reference;  // behind brakto -o REF.PAS -n Logo
  std::string errors;                  // the pick's standard error
  bool pieces_drawn;                   // pieces given are framed in green on the picture
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << c.name;
}

class PickPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(PickPieces, WriteWhatTheSameRectanglesGivenWrite) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const PiecesCase& c = GetParam();
  TempDir dir;
  testsupport::WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  testsupport::WritePlaceSheet(dir / "sheet.pcx", 700, 300);

  std::string reference =
      "cd " + Quoted(dir.path()) + " && " + Quoted(BinPath("brakto")) + " -o REF.PAS -n Logo";
  for (const std::string& arg : c.reference) reference.append(" ").append(Quoted(arg));
  ASSERT_EQ(std::system(reference.c_str()), 0) << reference;

  std::string command = "cd " + Quoted(dir.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                        Quoted(BinPath("brakto")) + " --pick -o OUT.PAS -n Logo";
  for (const std::string& arg : c.args) command.append(" ").append(Quoted(arg));
  command += " 2> errors.txt; echo $? > exit.txt; exec sleep 600";
  Tmux tmux(dir, command);
  ASSERT_TRUE(tmux.ok()) << "tmux did not start";
  ASSERT_TRUE(tmux.ScreenShows("0,0  arrows, Space: first corner")) << tmux.Screen();
  if (c.pieces_drawn) {
    // tmux's own account of the cells' colours: the pieces' green among them.
    EXPECT_NE(tmux.ScreenWithColours().find("38;2;0;224;0"), std::string::npos);
  }
  tmux.Keys(c.keys);
  ASSERT_TRUE(tmux.ScreenShows(c.status + "  Enter: accept")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(testsupport::Eventually([&] { return !ReadFile(dir / "exit.txt").empty(); },
                                      std::chrono::seconds(20)))
      << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "exit.txt"), "0\n") << ReadFile(dir / "errors.txt");
  EXPECT_EQ(ReadFile(dir / "errors.txt"), c.errors);
  EXPECT_EQ(ReadFile(dir / "OUT.PAS"), ReadFile(dir / "REF.PAS"));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PickPieces,
    ::testing::Values(
        PiecesCase{"GivenPieceDrawnAndThePickedAdded",
                   {"-r", "0,0,9,9", "logo.pcx"},
                   kByCounts,
                   "57,50-262,103 206x54",
                   {"-r", "0,0,9,9", "-r", "57,50,262,103", "logo.pcx"},
                   "brakto: -r 57,50,262,103\n",
                   true},
        PiecesCase{"GridDrawnAndThePickedAdded",
                   {"-f", "const", "--grid", "100x100", "logo.pcx"},
                   kByCounts,
                   "57,50-262,103 206x54",
                   // Named behind the grid's six cells, Logo1 to Logo6.
                   {"-f", "const", "--grid", "100x100", "-r", "57,50,262,103=Logo7", "logo.pcx"},
                   "brakto: -r 57,50,262,103=Logo7\n",
                   true},
        PiecesCase{"PlusAddsAnother",
                   {"logo.pcx"},
                   {"5",     "7", "Right", "5",    "0", "Down",  "Space", "2",     "0", "5",
                    "Right", "5", "3",     "Down", "+", "Space", "9",     "Right", "9", "Down"},
                   "262,103-271,112 10x10",
                   {"-r", "57,50,262,103", "-r", "262,103,271,112", "logo.pcx"},
                   "brakto: -r 57,50,262,103 -r 262,103,271,112\n",
                   false},
        PiecesCase{"SheetLargerThanTheScreen",
                   {"-f", "const", "sheet.pcx"},
                   {"6", "0", "0", "Right", "2", "5", "0", "Down", "Space", "2", "0", "Right", "3",
                    "0", "Down"},
                   "600,250-620,280 21x31",
                   {"-f", "const", "-r", "600,250,620,280", "sheet.pcx"},
                   "brakto: -r 600,250,620,280\n",
                   false}),
    [](const auto& item) { return std::string(item.param.name); });

// A picture of one colour, index 1 everywhere: its palette's entry 1 is `colour`, 8-bit.
void WriteOneColour(const std::string& path, const std::array<uint8_t, 3>& colour) {
  testsupport::PcxPalette palette{};
  palette[1] = colour;
  testsupport::PcxWriter().Lines(320, 200, [](int, int) { return 1; }).Palette(palette).Write(path);
}

// The picture the pick shows is the one its check accepted, read from the file that check opened:
// another picture moved over its name while the dialogue asks for the Pascal file is not shown
// (its colours do not appear on the terminal), and the load after the pick refuses the name's new
// file as a run without --pick does, writing nothing.
TEST(PickOfAReplacedPicture, ShowsThePictureCheckedNotTheOneNowUnderItsName) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  WriteOneColour(dir / "picture.pcx", {252, 252, 0});  // yellow at 6 bits: 255;255;0
  WriteOneColour(dir / "other.pcx", {252, 0, 252});    // magenta: 255;0;255
  const std::string command = "cd " + Quoted(dir.path()) +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(BinPath("brakto")) +
                              " --pick 2> errors.txt; echo $? > exit.txt; exec sleep 600";
  Tmux tmux(dir, command);
  ASSERT_TRUE(tmux.ok()) << "tmux did not start";
  ASSERT_TRUE(tmux.ScreenShows(kPrompts[0])) << tmux.Screen();
  tmux.Text("picture.pcx");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.ScreenShows(kPrompts[1])) << tmux.Screen();
  ASSERT_EQ(std::rename((dir / "other.pcx").c_str(), (dir / "picture.pcx").c_str()), 0);
  tmux.Text("OUT.PAS");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.ScreenShows(kPrompts[2])) << tmux.Screen();
  tmux.Text("P");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.ScreenShows("0,0  arrows, Space: first corner")) << tmux.Screen();
  const std::string shown = tmux.ScreenWithColours();
  EXPECT_NE(shown.find("2;255;255;0m"), std::string::npos) << "the picture checked is shown";
  EXPECT_EQ(shown.find("2;255;0;255"), std::string::npos) << "the other picture is not";
  tmux.Keys({"Space"});
  tmux.Keys({"Enter"});
  ASSERT_TRUE(testsupport::Eventually([&] { return !ReadFile(dir / "exit.txt").empty(); },
                                      std::chrono::seconds(20)))
      << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "exit.txt"), "2\n");
  EXPECT_TRUE(tmux.ScreenShows(
      "The picture file \"picture.pcx\" is another file now than when it was checked."))
      << tmux.Screen();
  EXPECT_FALSE(FileExists(dir / "OUT.PAS"));
}

// A quiet pick on a 256-colour PCX opens the picture once (strace's account): the pick shows it
// from the file its check opened, and the load goes on from there.
TEST(PickOfAReplacedPicture, OpensThePictureOnce) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (std::system("test -x /usr/bin/strace") != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  testsupport::WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  std::string command =
      "cd " + Quoted(dir.path()) +
      " && env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/strace -f -qq "
      // The leak checker of a sanitizer build cannot work under ptrace.
      "-E ASAN_OPTIONS=detect_leaks=0 -e trace=open,openat,openat2 -o trace.txt " +
      Quoted(BinPath("brakto")) + " --pick";
  for (const std::string& arg : kQuiet) command.append(" ").append(Quoted(arg));
  command += " 2> errors.txt; echo $? > exit.txt; exec sleep 600";
  Tmux tmux(dir, command);
  ASSERT_TRUE(tmux.ok()) << "tmux did not start";
  ASSERT_TRUE(tmux.ScreenShows("0,0  arrows, Space: first corner")) << tmux.Screen();
  tmux.Keys(kByCounts);
  ASSERT_TRUE(tmux.ScreenShows("57,50-262,103 206x54  Enter: accept")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(testsupport::Eventually([&] { return !ReadFile(dir / "exit.txt").empty(); },
                                      std::chrono::seconds(20)))
      << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "exit.txt"), "0\n") << ReadFile(dir / "errors.txt");
  EXPECT_EQ(ReadFile(dir / "LOGO.PAS"), ReadFile(SourcePath("testvorn/LOGO.PAS")));
  const std::string trace = ReadFile(dir / "trace.txt");
  int opens = 0;
  for (size_t at = trace.find("\"logo.pcx\""); at != std::string::npos;
       at = trace.find("\"logo.pcx\"", at + 1)) {
    ++opens;
  }
  EXPECT_EQ(opens, 1) << trace;
}

}  // namespace
