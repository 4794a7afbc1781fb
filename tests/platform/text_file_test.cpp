// The output targets: text files with CR LF and their buffer, a target that is only replaced by a
// file written and closed without error, what a name stands for (links, descriptors, hard links
// written in place, FIFOs, devices), and a signal that ends the process while a file is written.
#include "platform/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/iolatch.h"
#include "platform/run.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using platform::IoLatched;
using platform::IoLatchFailure;
using platform::TextFile;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearIoLatch(); }
  void TearDown() override { platform::ClearIoLatch(); }
  TempDir dir_;
};

// ---- Text files -----------------------------------------------------------------------------

// Entries of the folder other than `keep`: temporary files left behind. A file without a name in
// the folder that this process holds open (the text being written, where the file system makes
// such files) counts as one too, as its descriptor's name, /proc/self/fd/N.
std::vector<std::string> Others(const TempDir& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& e : ListDir(dir.path())) {
    if (std::find(keep.begin(), keep.end(), e) == keep.end()) out.push_back(e);
  }
  const std::string unnamed = std::filesystem::canonical(dir.path()).string() + "/#";
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(e.path(), error).string();
    if (!error && target.rfind(unnamed, 0) == 0) out.push_back(e.path().string());
  }
  return out;
}

TEST_F(TextFiles, TextLinesEndInCrLf) {
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  t.WriteLn("Procedure Logo;");
  t.Write("Db ");
  t.Write("1,2");
  t.WriteLn();
  t.Write("End;");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "Procedure Logo;\r\nDb 1,2\r\nEnd;");
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
  EXPECT_FALSE(IoLatched());
}

TEST_F(TextFiles, TextIsWrittenInBlocksOfTheBufferSize) {
  constexpr size_t kBlock = TextFile::kBufferSize;
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  const auto temp_size = [&] {
    const auto temps = Others(dir_, {});
    EXPECT_EQ(temps.size(), 1u);
    struct stat st = {};
    if (temps.empty()) return -1L;
    const std::string path = temps[0].front() == '/' ? temps[0] : dir_ / temps[0];
    return stat(path.c_str(), &st) != 0 ? -1L : long(st.st_size);
  };
  t.Write(std::string(kBlock - 1, 'a'));
  EXPECT_EQ(temp_size(), 0);
  EXPECT_FALSE(FileExists(dir_ / "out.pas"));
  t.Write("b");
  EXPECT_EQ(temp_size(), long(kBlock));
  t.Write(std::string(kBlock + 72, 'c'));
  EXPECT_EQ(temp_size(), long(2 * kBlock));
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas").size(), 2 * kBlock + 72);
}

TEST_F(TextFiles, ExistingTargetIsReplacedOnlyByACleanClose) {
  WriteFile(dir_ / "out.pas", "old");
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  t.Write(std::string(300, 'n'));
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), std::string(300, 'n'));
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
}

// A new target that another writer makes while the text is written: the text still takes its
// name whole at Close (renamed over the other's, as the last of two writers), or, where the other
// is a folder, the target stays that folder and no temporary name is left.
TEST_F(TextFiles, TargetMadeByAnotherWhileWritingIsReplacedAtClose) {
  {
    TextFile t;
    ASSERT_TRUE(t.Create(dir_ / "out.pas"));
    t.Write(std::string(300, 'n'));
    WriteFile(dir_ / "out.pas", "other");
    ASSERT_TRUE(t.Close()) << IoLatchFailure().error;
    EXPECT_EQ(ReadFile(dir_ / "out.pas"), std::string(300, 'n'));
    EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
  }
  {
    TextFile t;
    ASSERT_TRUE(t.Create(dir_ / "folder"));
    t.Write("x");
    ASSERT_EQ(mkdir((dir_ / "folder").c_str(), 0755), 0);
    EXPECT_FALSE(t.Close());
    EXPECT_TRUE(IoLatched());
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder"));
    EXPECT_EQ(Others(dir_, {"out.pas", "folder"}), std::vector<std::string>{});
  }
}

TEST_F(TextFiles, AbandonedFileLeavesTheTargetAndNoTemporaryFile) {
  WriteFile(dir_ / "out.pas", "old");
  {
    TextFile t;
    ASSERT_TRUE(t.Create(dir_ / "out.pas"));
    t.Write(std::string(300, 'n'));
    t.Abandon();
    EXPECT_FALSE(t.IsOpen());
  }
  {
    TextFile t;  // going out of scope unclosed abandons it too
    ASSERT_TRUE(t.Create(dir_ / "new.pas"));
    t.Write("x");
  }
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  EXPECT_FALSE(FileExists(dir_ / "new.pas"));
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
}

TEST_F(TextFiles, MovedTextFileWritesOnAndTheOtherIsClosed) {
  WriteFile(dir_ / "out.pas", "old");
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  t.Write("first ");
  TextFile u(std::move(t));
  EXPECT_FALSE(t.IsOpen());
  u.WriteLn("second");
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  ASSERT_TRUE(u.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "first second\r\n");
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
  EXPECT_FALSE(t.Close());
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrNotOpen);
}

// Assigning over a file not closed abandons it: its target keeps what it held.
TEST_F(TextFiles, AssignmentOverAnOpenTextFileAbandonsIt) {
  WriteFile(dir_ / "kept.pas", "keep");
  TextFile a;
  ASSERT_TRUE(a.Create(dir_ / "kept.pas"));
  a.Write(std::string(TextFile::kBufferSize + 10, 'x'));  // some of it written out already
  TextFile b;
  ASSERT_TRUE(b.Create(dir_ / "new.pas"));
  b.Write("new");
  a = std::move(b);
  EXPECT_EQ(ReadFile(dir_ / "kept.pas"), "keep");
  EXPECT_EQ(Others(dir_, {"kept.pas"}).size(), 1u) << "only the temporary file of new.pas";
  ASSERT_TRUE(a.Close());
  EXPECT_EQ(ReadFile(dir_ / "new.pas"), "new");

  ASSERT_TRUE(a.Create(dir_ / "kept.pas"));
  a.Write("lost");
  a = TextFile{};
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(ReadFile(dir_ / "kept.pas"), "keep");
  EXPECT_EQ(Others(dir_, {"kept.pas", "new.pas"}), std::vector<std::string>{});
  EXPECT_FALSE(IoLatched());
}

// Lets a test's writes fail with "file too large" past `bytes`, as a full disk would fail them.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_ = {};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(TextFiles, FailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
  WriteFile(dir_ / "out.pas", "old");
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  {
    FileSizeLimit limit(200);
    t.Write(std::string(1000, 'n'));
    EXPECT_FALSE(t.Close());
  }
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, EFBIG);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kWrite);
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
}

TEST_F(TextFiles, WritesDoNothingWhileTheLatchIsSetButTheFileIsMade) {
  WriteFile(dir_ / "out.pas", "old");
  platform::SetIoLatch(ENOENT, "picture.pcx", platform::IoAction::kOpen);
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  t.WriteLn("text");
  EXPECT_TRUE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "");
  EXPECT_EQ(IoLatchFailure().file, "picture.pcx");
}

struct CreateCase {
  const char* name;
  const char* target;  // under the temporary folder; "" = the folder itself
  int error;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.target << "\" (error " << c.error << ")";
}

class CreateFails : public TextFiles, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateFails, RefusesAndLeavesEverythingAsItWas) {
  WriteFile(dir_ / "readonly.pas", "keep");
  chmod((dir_ / "readonly.pas").c_str(), 0444);
  const std::string target = *GetParam().target ? dir_ / GetParam().target : dir_.path();
  TextFile t;
  EXPECT_FALSE(t.Create(target));
  EXPECT_FALSE(t.IsOpen());
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, GetParam().error);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kCreate);
  t.WriteLn("text");
  EXPECT_FALSE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "readonly.pas"), "keep");
  EXPECT_EQ(Others(dir_, {"readonly.pas"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Targets, CreateFails,
                         ::testing::Values(CreateCase{"ReadOnlyFile", "readonly.pas", EACCES},
                                           CreateCase{"Folder", "", EISDIR},
                                           CreateCase{"MissingFolder", "no/such/out.pas", ENOENT}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(TextFiles, EmptyNameWritesToTheStandardOutput) {
  const std::string captured = dir_ / "stdout";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* sink = std::fopen(captured.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  dup2(fileno(sink), STDOUT_FILENO);
  TextFile t;
  const bool created = t.Create("");
  t.WriteLn("Db 1");
  t.Write("End;");
  const bool closed = t.Close();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(sink);
  EXPECT_TRUE(created);
  EXPECT_TRUE(closed);
  EXPECT_EQ(ReadFile(captured), "Db 1\r\nEnd;");
  EXPECT_EQ(Others(dir_, {"stdout"}), std::vector<std::string>{});
}

// ---- What the name stands for ----------------------------------------------------------------

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Writes `text` through a text file created as `name`; true when it was put in place.
bool WriteThrough(const std::string& name, const std::string& text) {
  TextFile t;
  if (!t.Create(name)) return false;
  t.Write(text);
  return t.Close();
}

struct LinkCase {
  const char* name;
  const char* link;    // the link's name, under the folder
  const char* points;  // what the link holds
  const char* file;    // the file it stands for in the end, under the folder
  bool file_exists;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name << ": " << c.link << " -> \"" << c.points << "\", the file " << c.file
      << (c.file_exists ? "" : " not yet there");
}

class SymbolicLink : public TextFiles, public ::testing::WithParamInterface<LinkCase> {};

// The file pointed to is replaced, beside itself; the link stays a link to it.
TEST_P(SymbolicLink, IsFollowedAndStays) {
  const LinkCase& c = GetParam();
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0755), 0);
  if (c.file_exists) WriteFile(dir_ / c.file, "old");
  ASSERT_EQ(symlink("sub/mid", (dir_ / "chain").c_str()), 0);  // for the chained case
  ASSERT_EQ(symlink("file.pas", (dir_ / "sub/mid").c_str()), 0);
  if (std::string(c.link) != "chain") {
    ASSERT_EQ(symlink(c.points, (dir_ / c.link).c_str()), 0);
  }
  const auto before = ListDir(dir_.path());
  const auto before_sub = ListDir(dir_ / "sub");
  ASSERT_TRUE(WriteThrough(dir_ / c.link, "new\r\n"));
  EXPECT_TRUE(S_ISLNK(StatOf(dir_ / c.link).st_mode));
  EXPECT_TRUE(S_ISREG(StatOf(dir_ / c.file).st_mode));
  EXPECT_EQ(ReadFile(dir_ / c.link), "new\r\n");
  EXPECT_EQ(ReadFile(dir_ / c.file), "new\r\n");
  auto expected_sub = before_sub;
  if (!c.file_exists && std::string(c.file).rfind("sub/", 0) == 0) {
    expected_sub.push_back(std::string(c.file).substr(4));
    std::sort(expected_sub.begin(), expected_sub.end());
  }
  EXPECT_EQ(ListDir(dir_ / "sub"), expected_sub) << "nothing left beside the file";
  if (std::string(c.file).rfind("sub/", 0) != 0) {
    auto expected = before;
    if (!c.file_exists) expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir_.path()), expected);
  } else {
    EXPECT_EQ(ListDir(dir_.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLink,
    ::testing::Values(LinkCase{"Relative", "out.pas", "real.pas", "real.pas", true},
                      LinkCase{"IntoASubfolder", "out.pas", "sub/real.pas", "sub/real.pas", true},
                      LinkCase{"Chained", "chain", "", "sub/file.pas", true},
                      LinkCase{"ToAFileNotYetThere", "out.pas", "sub/new.pas", "sub/new.pas",
                               false}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(TextFiles, SymbolicLinkLoopFailsAtCreate) {
  ASSERT_EQ(symlink("b", (dir_ / "a").c_str()), 0);
  ASSERT_EQ(symlink("a", (dir_ / "b").c_str()), 0);
  TextFile t;
  EXPECT_FALSE(t.Create(dir_ / "a"));
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, ELOOP);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a", "b"}));
}

// A file with a second name keeps both: it is written in place, only once the text is complete.
TEST_F(TextFiles, HardLinkedFileIsWrittenInPlace) {
  WriteFile(dir_ / "a.pas", std::string(5000, 'o'));
  ASSERT_EQ(link((dir_ / "a.pas").c_str(), (dir_ / "b.pas").c_str()), 0);
  const ino_t inode = StatOf(dir_ / "a.pas").st_ino;
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "a.pas"));
  t.Write(std::string(3 * TextFile::kBufferSize, 'n'));
  EXPECT_EQ(ReadFile(dir_ / "b.pas"), std::string(5000, 'o')) << "untouched until Close";
  t.Write("end");
  ASSERT_TRUE(t.Close());
  const std::string expected = std::string(3 * TextFile::kBufferSize, 'n') + "end";
  EXPECT_EQ(ReadFile(dir_ / "a.pas"), expected);
  EXPECT_EQ(ReadFile(dir_ / "b.pas"), expected);
  EXPECT_EQ(StatOf(dir_ / "a.pas").st_ino, inode);
  EXPECT_EQ(StatOf(dir_ / "a.pas").st_nlink, 2u);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a.pas", "b.pas"}));

  // Shorter text than the file held: the rest of the old contents goes.
  ASSERT_TRUE(WriteThrough(dir_ / "b.pas", "short"));
  EXPECT_EQ(ReadFile(dir_ / "a.pas"), "short");
}

// A write in place that fails half way (past a size limit, as on a full disk) puts back the old
// bytes it went over, and the file its old length, whether the old file was shorter than the text
// or longer: the rest of a longer file was never touched.
class InPlaceFailure : public TextFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(InPlaceFailure, PutsTheOldContentsBack) {
  std::string old(GetParam(), 'o');
  for (size_t i = 0; i < old.size(); i += 97) old[i] = static_cast<char>('a' + i % 26);
  WriteFile(dir_ / "a.pas", old);
  ASSERT_EQ(link((dir_ / "a.pas").c_str(), (dir_ / "b.pas").c_str()), 0);
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "a.pas"));
  t.Write(std::string(1000, 'n'));
  {
    FileSizeLimit limit(600);  // the text gets half way over the old contents
    EXPECT_FALSE(t.Close());
  }
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, EFBIG);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kWrite);
  EXPECT_TRUE(ReadFile(dir_ / "a.pas") == old);
  EXPECT_TRUE(ReadFile(dir_ / "b.pas") == old);
  EXPECT_EQ(StatOf(dir_ / "b.pas").st_nlink, 2u);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a.pas", "b.pas"}));
}

INSTANTIATE_TEST_SUITE_P(OldSizes, InPlaceFailure, ::testing::Values(300, 5000),
                         [](const auto& item) {
                           return item.param < 1000 ? std::string("ShorterThanTheText")
                                                    : std::string("LongerThanTheText");
                         });

TEST_F(TextFiles, ReplacedFileKeepsItsMode) {
  for (const mode_t mode : {0640, 0600, 0604, 0750}) {
    SCOPED_TRACE(mode);
    WriteFile(dir_ / "out.pas", "old");
    ASSERT_EQ(chmod((dir_ / "out.pas").c_str(), mode), 0);
    ASSERT_TRUE(WriteThrough(dir_ / "out.pas", "new"));
    EXPECT_EQ(StatOf(dir_ / "out.pas").st_mode & 07777, mode);
    EXPECT_EQ(ReadFile(dir_ / "out.pas"), "new");
  }
}

TEST_F(TextFiles, ReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  WriteFile(dir_ / "out.pas", "old");
  ASSERT_EQ(chown((dir_ / "out.pas").c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod((dir_ / "out.pas").c_str(), 02664), 0);
  ASSERT_TRUE(WriteThrough(dir_ / "out.pas", "new"));
  const struct stat st = StatOf(dir_ / "out.pas");
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 02664u);
}

// A FIFO is written directly, as a stream, and stays a FIFO.
TEST_F(TextFiles, FifoWithAReaderIsWrittenDirectly) {
  const std::string fifo = dir_ / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) received.append(buf, n);
    close(fd);
  });
  // The reader is there once the FIFO opens for writing without waiting.
  int probe = -1;
  ASSERT_TRUE(testsupport::Eventually(
      [&] { return (probe = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  const std::string text(100'000, 'f');
  const bool written = WriteThrough(fifo, text);
  close(probe);
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, text);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"out.fifo"});
}

TEST_F(TextFiles, FifoThatNobodyReadsFailsAtOnce) {
  const std::string fifo = dir_ / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  TextFile t;
  EXPECT_FALSE(t.Create(fifo));
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrNoReader);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kCreate);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"out.fifo"});
}

// A device is written directly and never replaced: a node of its own where one may be made, else
// the system's null device, which is then only opened, as it may not be replaced anyway.
TEST_F(TextFiles, DeviceIsWrittenDirectly) {
  std::string device = dir_ / "null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
  const struct stat before = StatOf(device);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  EXPECT_TRUE(WriteThrough(device, "text\r\n"));
  const struct stat after = StatOf(device);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_FALSE(IoLatched());
}

// ---- A signal that ends the process while a file is written ------------------------------------

struct SignalCase {
  const char* name;
  bool hard_linked;         // the target has a second name: written in place at Close
  bool size_limited;        // the write goes past the file size limit: SIGXFSZ in the middle of it
  int signal;               // what ends the child
  bool old_longer = false;  // the old file is longer than the text
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalWhileWriting : public TextFiles, public ::testing::WithParamInterface<SignalCase> {};

SignalCase signal_case;
std::string signal_target;

// A run in a child process: the text written, then the signal, by the limit or raised.
void WriteThenDie() {
  TextFile t;
  if (!t.Create(signal_target)) _exit(90);
  if (signal_case.size_limited) {
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = TextFile::kBufferSize + 100;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  t.Write(std::string(3 * TextFile::kBufferSize, 'n'));
  if (signal_case.size_limited) {
    t.Close();
  } else {
    std::raise(signal_case.signal);
  }
  _exit(91);  // not reached when the signal ends the run
}

// The temporary file is removed, a file written in place gets its old contents back, and the
// process ends by the signal.
TEST_P(SignalWhileWriting, LeavesTheTargetAsItWas) {
  signal_case = GetParam();
  signal_target = dir_ / "out.pas";
  // Within the limit, or longer than the text and the limit.
  const std::string old(
      signal_case.old_longer ? 4 * TextFile::kBufferSize + 7 : TextFile::kBufferSize + 50, 'o');
  WriteFile(signal_target, old);
  if (signal_case.hard_linked) {
    ASSERT_EQ(link(signal_target.c_str(), (dir_ / "other.pas").c_str()), 0);
  }
  const auto before = ListDir(dir_.path());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::RunProgram("text_file_test", WriteThenDie);
    _exit(92);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal_case.signal);
  EXPECT_EQ(ListDir(dir_.path()), before);
  EXPECT_TRUE(ReadFile(signal_target) == old) << "the old contents";
  if (signal_case.hard_linked) {
    EXPECT_TRUE(ReadFile(dir_ / "other.pas") == old);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalWhileWriting,
    ::testing::Values(SignalCase{"TermWithATemporaryFile", false, false, SIGTERM},
                      SignalCase{"HupWithATemporaryFile", false, false, SIGHUP},
                      SignalCase{"SizeLimitWhileReplacing", false, true, SIGXFSZ},
                      SignalCase{"SizeLimitWhileWritingInPlace", true, true, SIGXFSZ},
                      SignalCase{"SizeLimitWhileWritingInPlaceOverALongerFile", true, true, SIGXFSZ,
                                 true}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace
