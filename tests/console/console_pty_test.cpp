// The console on a real terminal: the probe program runs under a pseudo-terminal. The terminal's
// settings are read through the pty's master side, which reports the settings of the program's
// side, before, while and after a line is read, and after every way the program can end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/pty_session.h"

namespace {

using testsupport::PtyOptions;
using testsupport::PtySession;

struct termios Settings(const PtySession& session) {
  struct termios settings = {};
  EXPECT_EQ(tcgetattr(session.master(), &settings), 0) << std::strerror(errno);
  return settings;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool IsRaw(const struct termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & IXON) == 0;
}

// The line editor switches to raw input just after its prompt is written: wait for it, since a
// key sent before would go through the terminal's own line discipline.
bool WaitUntilRaw(PtySession& session) {
  return session.WaitForSettings(IsRaw);
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

PtyOptions Probe(std::vector<std::string> args, std::string term = "TERM=xterm") {
  PtyOptions options;
  options.args = {CONSOLE_PROBE};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {std::move(term)};
  return options;
}

// The terminal's own output processing turns each line end "\r\n" into "\r\r\n".
TEST(ConsolePty, RawWhileReadingAndRestoredAfterANormalEnd) {
  PtySession session(Probe({"lines", "2"}));
  const struct termios before = session.StartSettings();
  ASSERT_FALSE(IsRaw(before));
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("hello\r");
  ASSERT_TRUE(session.WaitFor("[hello]"));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("x\x7fyz\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_TRUE(SameSettings(Settings(session), before));
  const std::string& out = session.Output();
  // The probe's ClrScr leaves the person's terminal as it is: its first bytes are the banner.
  EXPECT_EQ(out.rfind("\x1b[91mprobe lines\r\r\n\x1b[39m? ", 0), 0U) << out;
  // Echoed once, by the editor; the terminal is back in its own mode as soon as the line is read.
  EXPECT_NE(out.find("? hello\r\r\n[hello] cooked\r\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[yz] cooked"), std::string::npos) << out;
  EXPECT_TRUE(EndsWith(out, "done\r\r\n\x1b[0m")) << out;
}

TEST(ConsolePty, CtrlCEndsTheRunWith255AndRestoresTheTerminal) {
  PtySession session(Probe({"lines", "1"}));
  const struct termios before = session.StartSettings();
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("ab\x03");
  EXPECT_EQ(session.Wait(), 255);
  EXPECT_FALSE(session.Signalled());
  EXPECT_TRUE(SameSettings(Settings(session), before));
  EXPECT_TRUE(EndsWith(session.Output(), "? ab^C\r\r\n\x1b[0m")) << session.Output();
}

TEST(ConsolePty, SigintWhileAKeyIsAwaitedEndsTheRunWith255) {
  PtySession session(Probe({"lines", "1"}));
  const struct termios before = session.StartSettings();
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("ab");
  ASSERT_TRUE(session.WaitFor("? ab"));
  kill(session.pid(), SIGINT);
  EXPECT_EQ(session.Wait(), 255);
  EXPECT_FALSE(session.Signalled());
  EXPECT_TRUE(SameSettings(Settings(session), before));
  EXPECT_TRUE(EndsWith(session.Output(), "? ab^C\r\r\n\x1b[0m")) << session.Output();
}

TEST(ConsolePty, SigintBetweenReadsIsNoticedAfterAWrite) {
  PtySession session(Probe({"ticks"}));
  ASSERT_TRUE(session.WaitFor("ready"));
  ASSERT_TRUE(session.WaitFor("..."));
  kill(session.pid(), SIGINT);
  EXPECT_EQ(session.Wait(), 255);
  EXPECT_FALSE(session.Signalled());
  EXPECT_TRUE(EndsWith(session.Output(), ".^C\r\r\n\x1b[0m")) << session.Output();
}

class ConsolePtySignal : public ::testing::TestWithParam<int> {};

TEST_P(ConsolePtySignal, EndsTheProgramAndRestoresTheTerminal) {
  PtySession session(Probe({"lines", "1"}));
  const struct termios before = session.StartSettings();
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("ab");
  ASSERT_TRUE(session.WaitFor("? ab"));
  kill(session.pid(), GetParam());
  EXPECT_EQ(session.Wait(), 128 + GetParam());
  EXPECT_TRUE(session.Signalled());
  EXPECT_EQ(session.TermSignal(), GetParam());
  EXPECT_TRUE(SameSettings(Settings(session), before));
  EXPECT_TRUE(EndsWith(session.Output(), "? ab\x1b[0m")) << session.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsolePtySignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& item) { return std::string(sigabbrev_np(item.param)); });

TEST(ConsolePty, DialogueStaysOnTheTerminalWhenStandardInputAndOutputAreRedirected) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.txt", "from stdin\n");
  PtyOptions options = Probe({"lines", "1"});
  options.stdin_file = dir / "in.txt";
  options.stdout_file = dir / "out.txt";
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("from tty\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.Output().find("[from tty]"), std::string::npos);
  EXPECT_EQ(session.Output().find("line:"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), "line: from tty\n");
}

TEST(ConsolePty, EscapeSequencesAndALoneEscFromTheKeyboard) {
  PtySession session(Probe({"lines", "2"}));
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("ab\x1b[Dc\x1bOQ\r");  // left arrow and F2 between the letters
  ASSERT_TRUE(session.WaitFor("[abc]"));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("xyz\x1b");
  // Nothing follows the Esc, so once its wait for the rest of a sequence is over it clears the
  // line.
  ASSERT_TRUE(session.WaitFor("xyz\b \b\b \b\b \b")) << session.Output();
  session.Send("q\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.Output().find("xyz\b \b\b \b\b \bq\r\r\n[q]"), std::string::npos)
      << session.Output();
}

// Keys typed ahead are echoed together, once the last of them is taken; when that last key echoes
// nothing (Ctrl-B), what came before it is still on the screen before the editor waits again.
TEST(ConsolePty, KeysTypedAheadAreShownBeforeTheNextWait) {
  PtySession session(Probe({"lines", "1"}));
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("abc\x02");
  ASSERT_TRUE(session.WaitFor("? abc")) << session.Output();
  session.Send("\x7f\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.Output().find("? abc\b \b\r\r\n[ab]"), std::string::npos) << session.Output();
}

TEST(ConsolePty, NumbersAreReadFromTheTerminal) {
  PtySession session(Probe({"numbers", "2"}));
  ASSERT_TRUE(session.WaitFor("# "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("\r  $A0 rest\r");
  ASSERT_TRUE(session.WaitFor("=160"));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("abc\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.Output().find("not a number"), std::string::npos);
}

TEST(ConsolePty, DumbTerminalGetsNoEscapeSequences) {
  PtySession session(Probe({"lines", "1"}, "TERM=dumb"));
  ASSERT_TRUE(session.WaitFor("? "));
  ASSERT_TRUE(WaitUntilRaw(session));
  session.Send("a\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_NE(session.Output().find("probe lines\r\r\n? a\r\r\n[a] cooked"), std::string::npos)
      << session.Output();
  EXPECT_EQ(session.Output().find('\x1b'), std::string::npos);
}

TEST(ConsolePty, WithoutAControllingTerminalOpenFails) {
  testsupport::TempDir dir;
  const std::string out = dir / "out.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    const int in = open("/dev/null", O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || to < 0) _exit(126);
    dup2(in, 0);
    dup2(to, 1);
    dup2(to, 2);
    execl(CONSOLE_PROBE, CONSOLE_PROBE, "open", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(testsupport::ReadFile(out), "open failed: console open: No such device or address\n");
}

}  // namespace
