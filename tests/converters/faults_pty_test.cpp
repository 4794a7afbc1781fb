// What the real brakto does to the files and the terminal it is given, through a pseudo-terminal
// with the picture screen on: every kind of output target, a FIFO as the picture, a write that
// fails, every signal that ends the process, a stop and continuation by job control, and a closed
// standard output. Each case checks the exit code and the message, every file of the folder (kind,
// links, mode, owner, and the bytes of what was not to be written), and the terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::kBraktoPrompts;
using convtest::WaitAfter;
using testsupport::BinPath;
using testsupport::ListDir;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kOld = "old text\r\n";
const std::string kRect = "picture.rect-100-50-110-60";

// Answers the picture converter's prompts from `first` on, in turn or in `order`.
void Answer(PtySession& session, const std::vector<std::string>& answers, size_t first = 0,
            const std::vector<size_t>& order = {}) {
  const std::vector<std::string> prompts(kBraktoPrompts.begin() + static_cast<ptrdiff_t>(first),
                                         kBraktoPrompts.end());
  convtest::Answer(session, prompts, answers, order);
}

std::vector<std::string> Answers(const std::string& picture, const std::string& pascal,
                                 std::vector<std::string> rect = {"100", "50", "110", "60"}) {
  std::vector<std::string> a = {picture, pascal, "Picture"};
  a.insert(a.end(), rect.begin(), rect.end());
  return a;
}

// A colour terminal with a person at it: the picture is shown on the alternate screen.
PtyOptions Brakto(const TempDir& dir) {
  PtyOptions options;
  options.args = {BinPath("brakto")};
  options.cwd = dir.path();
  options.env = {"TERM=xterm-256color"};
  return options;
}

// ---- What a folder holds ------------------------------------------------------------------------

struct Entry {
  mode_t mode = 0;  // kind and permissions
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  std::string bytes;  // a regular file's
};

std::map<std::string, Entry> Snapshot(const std::string& folder) {
  std::map<std::string, Entry> entries;
  for (const auto& name : ListDir(folder)) {
    struct stat st = {};
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e{st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_ino, {}};
    if (S_ISREG(st.st_mode)) e.bytes = ReadFile(path);
    entries[name] = e;
  }
  return entries;
}

// Everything as it was, but the files named in `written`, which hold the expected text now (and
// for a replaced file, a new inode).
void ExpectFolder(const std::map<std::string, Entry>& before,
                  const std::map<std::string, Entry>& after,
                  const std::vector<std::string>& written, const std::string& text) {
  std::vector<std::string> names_before;
  std::vector<std::string> names_after;
  for (const auto& [name, e] : before) names_before.push_back(name);
  for (const auto& [name, e] : after) names_after.push_back(name);
  EXPECT_EQ(names_after, names_before) << "nothing left behind, nothing taken away";
  for (const auto& [name, b] : before) {
    if (after.count(name) == 0) continue;
    SCOPED_TRACE(name);
    const Entry& a = after.at(name);
    EXPECT_EQ(a.mode, b.mode) << "kind and mode";
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.gid, b.gid);
    EXPECT_EQ(a.links, b.links);
    const bool was_written = std::find(written.begin(), written.end(), name) != written.end();
    if (was_written) {
      EXPECT_EQ(a.bytes, text);
    } else {
      EXPECT_EQ(a.inode, b.inode);
      EXPECT_TRUE(a.bytes == b.bytes) << "changed";
    }
  }
}

// The terminal as the program found it: its settings, the normal screen, the cursor shown.
void ExpectTerminalAsFound(const PtySession& session) {
  struct termios now = {};
  ASSERT_EQ(tcgetattr(session.master(), &now), 0);
  const struct termios& found = session.StartSettings();
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_EQ(std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc), 0);
  const std::string& out = session.Output();
  const auto entered = out.rfind("\x1b[?1049h");
  if (entered != std::string::npos) {
    EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "the picture screen left";
  }
  const auto hidden = out.rfind("\x1b[?25l");
  if (hidden != std::string::npos) {
    EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "the cursor shown";
  }
}

// ---- The fault table ----------------------------------------------------------------------------

struct Fault {
  const char* name;
  bool needs_root;
  // Makes the files of the case in the folder (the picture is there already); false: skip.
  std::function<bool(const TempDir&)> make;
  std::vector<std::string> answers;
  int code;
  std::string message;
  std::vector<std::string> written;  // the entries that get the generated text
  const char* reader = nullptr;      // a FIFO to hold open for reading while the run writes it
  std::vector<size_t> order = {};    // the prompt of each answer, when one is asked again
};

// The picture named first is refused; the real one follows at the same prompt.
const std::vector<size_t> kPictureAgainOrder = {0, 0, 1, 2, 3, 4, 5, 6};
std::vector<std::string> PictureAgain(const std::string& refused) {
  std::vector<std::string> a = Answers("picture.pcx", "out.pas");
  a.insert(a.begin(), refused);
  return a;
}
void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

bool Old(const TempDir& dir, const char* name) {
  WriteFile(dir / name, kOld);
  return true;
}

const std::string kWritten = "Succesfully converted!";

const Fault kFaults[] = {
    {"SymlinkTarget",
     false,
     [](const TempDir& d) {
       return Old(d, "real.pas") && symlink("real.pas", (d / "out.pas").c_str()) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"real.pas"}},
    {"HardLinkedTarget",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && link((d / "out.pas").c_str(), (d / "other.pas").c_str()) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas", "other.pas"}},
    {"FifoTargetWithAReader",
     false,
     [](const TempDir& d) { return mkfifo((d / "out.fifo").c_str(), 0644) == 0; },
     Answers("picture.pcx", "out.fifo"),
     0,
     kWritten,
     {},
     "out.fifo"},
    {"FifoTargetWithoutAReader",
     false,
     [](const TempDir& d) { return mkfifo((d / "out.fifo").c_str(), 0644) == 0; },
     Answers("picture.pcx", "out.fifo"),
     2,
     "The Pascal file \"out.fifo\" cannot be created: nothing reads from it.",
     {}},
    {"DeviceTarget",
     true,
     [](const TempDir& d) {
       return mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     Answers("picture.pcx", "null"),
     0,
     kWritten,
     {}},
    {"Mode0640Target",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && chmod((d / "out.pas").c_str(), 0640) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas"}},
    {"AnotherOwnersTarget",
     true,
     [](const TempDir& d) {
       return Old(d, "out.pas") && chown((d / "out.pas").c_str(), 4321, 8765) == 0 &&
              chmod((d / "out.pas").c_str(), 0664) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas"}},
    // A picture that is no file is refused as soon as it is named, never blocks, and the
    // question comes again.
    {"FifoAsPicture",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && mkfifo((d / "in.pcx").c_str(), 0644) == 0;
     },
     PictureAgain("in.pcx"),
     0,
     "The picture file \"in.pcx\" is not a regular file.",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    {"FolderAsPicture",
     false,
     [](const TempDir& d) { return Old(d, "out.pas") && mkdir((d / "in.pcx").c_str(), 0755) == 0; },
     PictureAgain("in.pcx"),
     0,
     "The picture file \"in.pcx\" cannot be opened: Is a directory.",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
};

class FaultTable : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTable, LeavesFilesAndTerminalRight) {
  const Fault& f = GetParam();
  if (f.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_TRUE(f.make(dir)) << std::strerror(errno);
  int reader = -1;
  if (f.reader != nullptr) {
    reader = open((dir / f.reader).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  const auto before = Snapshot(dir.path());
  PtySession session(Brakto(dir));
  Answer(session, f.answers, 0, f.order);
  EXPECT_EQ(session.Wait(), f.code) << session.Output();
  EXPECT_NE(session.Output().find(f.message), std::string::npos) << session.Output();
  const std::string text = ReadFile(DataPath(kRect + ".pas"));
  ExpectFolder(before, Snapshot(dir.path()), f.written, text);
  if (reader >= 0) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    close(reader);
    EXPECT_EQ(got, text) << "through the FIFO";
  }
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Targets, FaultTable, ::testing::ValuesIn(kFaults),
                         [](const auto& item) { return std::string(item.param.name); });

// A disk that fills up while a file with two names is written over in place: both names keep the
// old contents. A small tmpfs, mountable only by root.
TEST(Faults, FullDiskKeepsTheOldContentsOfAHardLinkedTarget) {
  TempDir dir;
  const std::string small = dir / "small";
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(small + "/out.pas", kOld);
  ASSERT_EQ(link((small + "/out.pas").c_str(), (small + "/other.pas").c_str()), 0);
  // The rest of the disk taken: the old contents' block is all the room there is.
  {
    const int fill = open((small + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fill, 0);
    const std::string block(4096, 'f');
    while (write(fill, block.data(), block.size()) > 0) {
    }
    close(fill);
  }
  const auto before = Snapshot(small);
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", "small/out.pas", {"0", "0", "119", "199"}));
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find(
                "The Pascal file \"small/out.pas\" cannot be written: No space left on device."),
            std::string::npos)
      << session.Output();
  ExpectFolder(before, Snapshot(small), {}, "");
  ExpectTerminalAsFound(session);
}

// ---- Signals
// --------------------------------------------------------------------------------------

class EndingSignal : public ::testing::TestWithParam<int> {};

// At a prompt, with a line half typed: the run ends by that very signal, the terminal as found.
TEST_P(EndingSignal, AtAPromptEndsByItWithTheTerminalRestored) {
  const int sig = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "out.pas", kOld);
  const auto before = Snapshot(dir.path());
  PtySession session(Brakto(dir));
  Answer(session, {"picture.pcx", "out.pas"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[2]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("half");
  ASSERT_TRUE(session.WaitFor("half"));
  ASSERT_EQ(kill(session.pid(), sig), 0);
  EXPECT_EQ(session.Wait(), 128 + sig);
  EXPECT_TRUE(session.Signalled());
  EXPECT_EQ(session.TermSignal(), sig);
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGRTMIN),
                         [](const auto& item) {
                           const char* name = sigabbrev_np(item.param);
                           return std::string(name != nullptr ? name : "RT");
                         });

// True once the FIFO read at `reader` holds all it can take (the run writing into it then waits),
// reading the terminal's output meanwhile.
testing::AssertionResult FifoFills(PtySession& session, int reader) {
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  int queued = 0;
  if (testsupport::Eventually([&] {
        session.ReadFor(std::chrono::milliseconds(5));
        return ioctl(reader, FIONREAD, &queued) == 0 && queued == capacity;
      })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "the FIFO holds " << queued << " of " << capacity << " bytes";
}

// While the picture is up and the text is being written (into a FIFO that is not read, so the
// write waits): the picture screen is left, the cursor shown, the terminal restored.
TEST(Faults, SignalWhileThePictureIsUp) {
  for (const int sig : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
    const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PtySession session(Brakto(dir));
    Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
    ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
    // The FIFO is full: the run waits in its write.
    ASSERT_TRUE(FifoFills(session, reader));
    ASSERT_EQ(kill(session.pid(), sig), 0);
    EXPECT_EQ(session.Wait(), 128 + sig);
    close(reader);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
    ExpectTerminalAsFound(session);
  }
}

// A program fault at a prompt, with a line half typed (the terminal in raw input): the terminal is
// given back before the fault takes its default course. A sanitizer build reports faults with
// handlers of its own instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

class FaultSignal : public ::testing::TestWithParam<int> {};

TEST_P(FaultSignal, AtAPromptGivesTheTerminalBack) {
  if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer takes program faults";
  const int sig = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "ulimit -c 0; exec \"$0\"", BinPath("brakto")};
  const auto before = Snapshot(dir.path());
  PtySession session(options);
  Answer(session, {"picture.pcx"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("half");
  ASSERT_TRUE(session.WaitFor("half"));
  ASSERT_EQ(kill(session.pid(), sig), 0);
  EXPECT_EQ(session.Wait(), 128 + sig);
  EXPECT_TRUE(session.Signalled());
  EXPECT_EQ(session.TermSignal(), sig);
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignal, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& item) { return std::string(sigabbrev_np(item.param)); });

// SIGINT where no console is open (every answer given) ends the run as SIGTERM does, also while
// it waits in a write to a FIFO that is not read, given as the file or as the standard output.
struct QuietTarget {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const QuietTarget& t, std::ostream* os) {
  *os << t.name;
}

class QuietInterrupt : public ::testing::TestWithParam<QuietTarget> {};

TEST_P(QuietInterrupt, EndsAWaitingWriteBySigint) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyOptions options = Brakto(dir);
  options.args = GetParam().args;
  options.args.insert(options.args.begin() + 3, BinPath("brakto"));
  PtySession session(options);
  ASSERT_TRUE(FifoFills(session, reader)) << "the run waits in its write";
  ASSERT_EQ(kill(session.pid(), SIGINT), 0);
  EXPECT_EQ(session.Wait(), 128 + SIGINT) << session.Output();
  EXPECT_TRUE(session.Signalled());
  close(reader);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, QuietInterrupt,
    ::testing::Values(QuietTarget{"Fifo",
                                  {"/bin/bash", "-c",
                                   "exec \"$0\" -o out.fifo -n P -r 0,0,119,199 picture.pcx"}},
                      QuietTarget{"StandardOutput",
                                  {"/bin/bash", "-c",
                                   "exec \"$0\" -o - -n P -r 0,0,119,199 picture.pcx > out.fifo"}}),
    [](const auto& item) { return std::string(item.param.name); });

// Ctrl-C in the dialogue while the picture is up and the run waits in its write: the write ends,
// nothing is left, the "^C" comes on the normal screen, and the exit code is the break's.
TEST(Faults, CtrlCEndsAWriteThatWaits) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
  ASSERT_TRUE(FifoFills(session, reader));
  session.Send("\x03");
  EXPECT_EQ(session.Wait(), 255) << session.Output();
  close(reader);
  const std::string& out = session.Output();
  const auto left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the picture screen left";
  EXPECT_NE(out.find("^C", left), std::string::npos) << out.substr(left);
  EXPECT_EQ(out.find(kWritten), std::string::npos);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
  ExpectTerminalAsFound(session);
}

// ---- Job control
// ---------------------------------------------------------------------------------

// The one child of process `parent`, once it has one; -1 if none comes.
pid_t ChildOf(pid_t parent) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  std::string children;
  if (!testsupport::Eventually([&] { return !(children = ReadFile(path)).empty(); })) return -1;
  return static_cast<pid_t>(std::stol(children));
}

// A stop at a prompt with a line half typed, in a shell with job control, then `fg`: while
// stopped, the terminal is as found; once continued, keys are read at once again with a single
// echo, the prompt and the half line are written anew, and the rest of the line completes it.
// The stop comes from outside (kill) or from the terminal's stop key typed at the prompt, which
// the line editor reads as a byte.
struct StopWay {
  const char* name;
  void (*stop)(PtySession& session, pid_t brakto);
};
void PrintTo(const StopWay& w, std::ostream* os) {
  *os << w.name;
}

class StopAtAPrompt : public ::testing::TestWithParam<StopWay> {};

TEST_P(StopAtAPrompt, AndContinue) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"<stopped $?>\"; read -r _; fg",
                  BinPath("brakto")};
  PtySession session(options);
  Answer(session, {"picture.pcx"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("ou");
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1] + "ou"));
  const pid_t brakto = ChildOf(session.pid());
  ASSERT_GT(brakto, 0);
  GetParam().stop(session, brakto);
  ASSERT_TRUE(session.WaitFor("<stopped 148>")) << session.Output();
  {
    struct termios now = {};
    ASSERT_EQ(tcgetattr(session.master(), &now), 0);
    EXPECT_EQ(now.c_lflag, session.StartSettings().c_lflag) << "the terminal given back";
    EXPECT_EQ(now.c_iflag, session.StartSettings().c_iflag);
  }
  const size_t stopped_at = session.Output().size();
  session.Send("\r");  // the shell's read: then fg
  ASSERT_TRUE(session.WaitForKeysAtOnce()) << "raw input again";
  size_t seen = stopped_at;
  ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[1] + "ou", seen)) << "the line written anew\n"
                                                                  << session.Output();
  session.Send("t.pas\r");
  Answer(session, {"Picture", "100", "50", "110", "60"}, 2);
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath(kRect + ".pas")));
  const std::string after = session.Output().substr(stopped_at);
  const auto first = after.find("t.pas");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(after.find("t.pas", first + 1), std::string::npos) << "echoed once\n" << after;
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopAtAPrompt,
    ::testing::Values(StopWay{"Signal", [](PtySession&, pid_t brakto) { kill(brakto, SIGTSTP); }},
                      StopWay{"CtrlZ", [](PtySession& session, pid_t) { session.Send("\x1a"); }}),
    [](const auto& item) { return std::string(item.param.name); });

// A stop while the picture is up (the run waiting in its write to a FIFO that is not read yet):
// the picture screen is left for the stop, and entered again and drawn whole after fg.
TEST(Faults, StopAndContinueWhileThePictureIsUp) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"<stopped $?>\"; read -r _; fg",
                  BinPath("brakto")};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
  ASSERT_TRUE(FifoFills(session, reader)) << "the run waits in its write";
  const pid_t brakto = ChildOf(session.pid());
  ASSERT_GT(brakto, 0);
  const size_t before_stop = session.Output().size();
  ASSERT_EQ(kill(brakto, SIGTSTP), 0);
  ASSERT_TRUE(session.WaitFor("<stopped 148>")) << session.Output();
  const std::string at_stop = session.Output().substr(before_stop);
  const auto left = at_stop.find("\x1b[?1049l");
  EXPECT_NE(left, std::string::npos) << "the picture screen left for the stop";
  EXPECT_LT(left, at_stop.find("<stopped")) << "before the shell wrote";
  const size_t stopped_at = session.Output().size();
  session.Send("\r");  // the shell's read: then fg
  size_t seen = stopped_at;
  ASSERT_TRUE(WaitAfter(session, "\x1b[?1049h", seen)) << "the picture screen again";
  // Read the FIFO to its end (the run's close), taking in the terminal's output meanwhile.
  std::string got;
  EXPECT_TRUE(testsupport::Eventually([&] {
    char buf[65536];
    ssize_t n = 0;
    while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0) return true;  // the run has closed it
    session.ReadFor(std::chrono::milliseconds(5));
    return false;
  })) << "the FIFO read to its end";
  close(reader);
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_NE(session.Output().find("\x1b[38;2;", seen), std::string::npos)
      << "drawn again: " << testing::PrintToString(session.Output().substr(seen, 400));
  EXPECT_NE(got.find("End; { Picture }"), std::string::npos) << "the whole text";
  ExpectTerminalAsFound(session);
}

// ---- The standard output on the terminal
// ---------------------------------------------------------

// The generated text sent to the terminal the picture is shown on: it comes whole once the picture
// is gone, not under it.
TEST(Faults, TextOnTheTerminalComesCompleteAfterThePicture) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", ""));
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  const std::string& out = session.Output();
  const auto left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the picture was shown";
  const auto first_db = out.find("Db ");
  ASSERT_NE(first_db, std::string::npos) << out;
  EXPECT_GT(first_db, left) << "the text after the picture";
  // The terminal makes each CR LF of the text CR CR LF.
  std::string text;
  for (const char c : ReadFile(DataPath(kRect + ".pas"))) {
    if (c == '\n' && !text.empty() && text.back() == '\r') text += '\r';
    text += c;
  }
  EXPECT_NE(out.find(text, left), std::string::npos) << "the text whole, in one piece";
  EXPECT_LT(out.find(text, left), out.find("Succesfully converted!", left));
  ExpectTerminalAsFound(session);
}

// ---- Closed standard descriptors ----------------------------------------------------------------

// The standard output closed at the start and the text meant for it: a failure, not text on the
// terminal that took the descriptor's place.
TEST(Faults, ClosedStandardOutputIsAFailedCreate) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "exec \"$0\" >&-", BinPath("brakto")};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", ""));
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find("The standard output cannot be created: Bad file descriptor."),
            std::string::npos)
      << session.Output();
  EXPECT_EQ(session.Output().find("Db "), std::string::npos) << "no text on the terminal";
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"picture.pcx"});
  ExpectTerminalAsFound(session);
}

}  // namespace
