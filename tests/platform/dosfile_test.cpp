// The DOS file layer: binary reads (exact and block), operations on closed files, opening
// failures; text files with CR LF, their buffer, and a target that is only replaced by a
// file written and closed without error.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/bios.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "tests/support/case_name.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using platform::BinaryFile;
using platform::IoLatched;
using platform::IoLatchFailure;
using platform::TextFile;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class Files : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearIoLatch(); }
  void TearDown() override { platform::ClearIoLatch(); }
  TempDir dir_;
};

// ---- Binary files ---------------------------------------------------------------------------

TEST_F(Files, ExactReadShortOfTheCountFailsAndKeepsTheRestOfTheTarget) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  ASSERT_TRUE(f.IsOpen());
  f.Seek(4);
  std::string target(16, '#');
  EXPECT_EQ(f.ReadExact(target.data(), target.size()), 6u);
  EXPECT_EQ(target, "456789##########");
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrFileEndsEarly);
  EXPECT_EQ(IoLatchFailure().action, "read");
  EXPECT_EQ(IoLatchFailure().file, dir_ / "ten");
}

TEST_F(Files, BlockReadAtTheEndIsNoFailure) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  EXPECT_EQ(f.Size(), 10);
  std::string target(8, '#');
  EXPECT_EQ(f.BlockRead(target.data(), 8), 8u);
  EXPECT_EQ(f.BlockRead(target.data(), 8), 2u);
  EXPECT_EQ(target, "89234567");
  EXPECT_EQ(f.BlockRead(target.data(), 8), 0u);
  EXPECT_FALSE(IoLatched());
  f.Close();
  EXPECT_FALSE(IoLatched());
}

TEST_F(Files, SeekBeforeTheStartDeliversNothing) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  f.Seek(-759);
  char c = '#';
  EXPECT_EQ(f.BlockRead(&c, 1), 0u);
  EXPECT_FALSE(IoLatched());
  EXPECT_EQ(f.ReadExact(&c, 1), 0u);
  EXPECT_EQ(c, '#');
  EXPECT_TRUE(IoLatched());
  f.Seek(9);  // the file is still usable
  EXPECT_EQ(f.BlockRead(&c, 1), 1u);
  EXPECT_EQ(c, '9');
}

TEST_F(Files, ReadsDeliverTheFileAcrossAnyBufferBoundary) {
  // Larger than any read-ahead, read in the decoder's blocks and in odd exact reads and seeks.
  std::string content(200'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  WriteFile(dir_ / "big", content);
  BinaryFile f;
  f.Open(dir_ / "big");
  EXPECT_EQ(f.Size(), 200'000);
  std::string got;
  std::string block(4096, '#');
  f.Seek(128);
  for (size_t n; (n = f.BlockRead(block.data(), block.size())) > 0;) got.append(block, 0, n);
  EXPECT_TRUE(got == content.substr(128)) << "block reads";
  for (const int64_t at : {65'530, 0, 131'071, 199'990, 65'536}) {
    std::string piece(16, '#');
    f.Seek(static_cast<int32_t>(at));
    const size_t n = f.BlockRead(piece.data(), piece.size());
    EXPECT_EQ(n, std::min<size_t>(16, content.size() - static_cast<size_t>(at))) << at;
    EXPECT_EQ(piece.substr(0, n), content.substr(static_cast<size_t>(at), n)) << at;
  }
  std::string whole(200'000, '#');  // larger than the read-ahead at once
  f.Seek(0);
  EXPECT_EQ(f.ReadExact(whole.data(), whole.size()), 200'000u);
  EXPECT_TRUE(whole == content);
  EXPECT_FALSE(IoLatched());
}

TEST_F(Files, ReopeningReadsTheNewFile) {
  WriteFile(dir_ / "a", "aaaa");
  WriteFile(dir_ / "b", "bbbb");
  BinaryFile f;
  char c = 0;
  f.Open(dir_ / "a");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'a');
  f.Open(dir_ / "b");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'b');
  f.Close();
  WriteFile(dir_ / "b", "cccc");  // changed while closed
  f.Open(dir_ / "b");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'c');
}

// The descriptors this process has open.
size_t OpenDescriptors() {
  return ListDir("/proc/self/fd").size();
}

TEST_F(Files, MovedBinaryFileReadsOnWhereTheOtherStopped) {
  std::string content(100'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  WriteFile(dir_ / "big", content);
  WriteFile(dir_ / "other", "other");
  const size_t before = OpenDescriptors();
  BinaryFile f;
  f.Open(dir_ / "big");
  f.Seek(70'000);
  std::string piece(16, '#');
  ASSERT_EQ(f.BlockRead(piece.data(), piece.size()), 16u);  // the read-ahead filled from here on

  BinaryFile g(std::move(f));
  EXPECT_TRUE(g.IsOpen());
  EXPECT_EQ(g.Size(), 100'000);
  ASSERT_EQ(g.BlockRead(piece.data(), piece.size()), 16u);
  EXPECT_EQ(piece, content.substr(70'016, 16)) << "from the read-ahead handed over";
  EXPECT_FALSE(f.IsOpen());

  BinaryFile h;
  h.Open(dir_ / "other");
  EXPECT_EQ(OpenDescriptors(), before + 2);
  h = std::move(g);  // the file "other" is closed
  EXPECT_EQ(OpenDescriptors(), before + 1);
  ASSERT_EQ(h.BlockRead(piece.data(), piece.size()), 16u);
  EXPECT_EQ(piece, content.substr(70'032, 16));
  EXPECT_FALSE(IoLatched());

  h = BinaryFile{};
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(IoLatched()) << "closing by assignment is no operation";

  // The files moved from are closed: every operation on them fails.
  for (BinaryFile* moved : {&f, &g}) {
    platform::ClearIoLatch();
    EXPECT_EQ(moved->BlockRead(piece.data(), 1), 0u);
    ASSERT_TRUE(IoLatched());
    EXPECT_EQ(IoLatchFailure().error, platform::kErrNotOpen);
  }
}

struct ClosedOp {
  const char* name;
  const char* action;  // as the latch names it
  std::function<void(BinaryFile&, std::string&)> run;
};

void PrintTo(const ClosedOp& op, std::ostream* os) {
  *os << op.name << " (" << op.action << ")";
}

class ClosedFile : public Files, public ::testing::WithParamInterface<ClosedOp> {};

TEST_P(ClosedFile, EveryOperationFailsAndChangesNothing) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  f.Close();
  ASSERT_FALSE(IoLatched());
  std::string target(4, '#');
  GetParam().run(f, target);
  EXPECT_EQ(target, "####");
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrNotOpen);
  EXPECT_EQ(IoLatchFailure().action, GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ClosedFile,
    ::testing::Values(ClosedOp{"Size", "size",
                               [](BinaryFile& f, std::string&) { EXPECT_EQ(f.Size(), 0); }},
                      ClosedOp{"Seek", "seek", [](BinaryFile& f, std::string&) { f.Seek(2); }},
                      ClosedOp{"ReadExact", "read",
                               [](BinaryFile& f, std::string& buf) {
                                 EXPECT_EQ(f.ReadExact(buf.data(), 4), 0u);
                               }},
                      ClosedOp{"BlockRead", "read",
                               [](BinaryFile& f, std::string& buf) {
                                 EXPECT_EQ(f.BlockRead(buf.data(), 4), 0u);
                               }},
                      ClosedOp{"Close", "close", [](BinaryFile& f, std::string&) { f.Close(); }}),
    [](const ::testing::TestParamInfo<ClosedOp>& case_info) {
      return std::string(case_info.param.name);
    });

TEST_F(Files, FailedOperationsKeepTheFirstFailureAndTheFileWorks) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile missing;
  missing.Open(dir_ / "nothing");
  BinaryFile f;
  f.Open(dir_ / "ten");  // an open does not consult the latch
  ASSERT_TRUE(f.IsOpen());
  char c = 0;
  EXPECT_EQ(f.ReadExact(&c, 1), 1u);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(IoLatchFailure().action, "open");
  EXPECT_EQ(IoLatchFailure().file, dir_ / "nothing");
}

struct OpenCase {
  const char* name;  // "<dir>" is the temporary folder itself
  int error;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" (error " << c.error << ")";
}

class OpenFails : public Files, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFails, LeavesTheFileClosedWithTheReason) {
  std::string name = GetParam().name;
  if (name == "<dir>") name = dir_.path();
  if (name.rfind("<dir>/", 0) == 0) name = dir_ / name.substr(6);
  BinaryFile f;
  f.Open(name);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, GetParam().error);
  EXPECT_EQ(IoLatchFailure().action, "open");
  EXPECT_FALSE(platform::IoReasonText(IoLatchFailure().error).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, OpenFails,
                         ::testing::Values(OpenCase{"<dir>", EISDIR},
                                           OpenCase{"<dir>/missing.pcx", ENOENT},
                                           OpenCase{"<dir>/no/such/folder.pcx", ENOENT},
                                           OpenCase{"", platform::kErrNoName}),
                         [](const ::testing::TestParamInfo<OpenCase>& case_info) {
                           return testsupport::CaseName(case_info.param.name);
                         });

TEST_F(Files, NamesAreUsedWhole) {
  const std::string name(120, 'n');  // longer than 79 characters, with a blank inside
  const std::string spaced = "a b.pcx ";
  WriteFile(dir_ / name, "x");
  WriteFile(dir_ / spaced, "y");
  BinaryFile f;
  f.Open(dir_ / name);
  EXPECT_TRUE(f.IsOpen());
  f.Open(dir_ / spaced);
  char c = 0;
  EXPECT_EQ(f.ReadExact(&c, 1), 1u);
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(IoLatched());
}

// ---- Text files -----------------------------------------------------------------------------

// Entries of the folder other than `keep`: temporary files left behind.
std::vector<std::string> Others(const TempDir& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& e : ListDir(dir.path())) {
    if (std::find(keep.begin(), keep.end(), e) == keep.end()) out.push_back(e);
  }
  return out;
}

TEST_F(Files, TextLinesEndInCrLf) {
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

TEST_F(Files, TextIsWrittenInBlocksOfTheBufferSize) {
  constexpr size_t kBlock = TextFile::kBufferSize;
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  const auto temp_size = [&] {
    const auto temps = Others(dir_, {});
    EXPECT_EQ(temps.size(), 1u);
    struct stat st = {};
    return temps.empty() || stat((dir_ / temps[0]).c_str(), &st) != 0 ? -1L : long(st.st_size);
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

TEST_F(Files, ExistingTargetIsReplacedOnlyByACleanClose) {
  WriteFile(dir_ / "out.pas", "old");
  TextFile t;
  ASSERT_TRUE(t.Create(dir_ / "out.pas"));
  t.Write(std::string(300, 'n'));
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), std::string(300, 'n'));
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
}

TEST_F(Files, AbandonedFileLeavesTheTargetAndNoTemporaryFile) {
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

TEST_F(Files, MovedTextFileWritesOnAndTheOtherIsClosed) {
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
TEST_F(Files, AssignmentOverAnOpenTextFileAbandonsIt) {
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

TEST_F(Files, FailedWriteKeepsTheTargetAndLeavesNoTemporaryFile) {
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
  EXPECT_EQ(IoLatchFailure().action, "write");
  EXPECT_EQ(ReadFile(dir_ / "out.pas"), "old");
  EXPECT_EQ(Others(dir_, {"out.pas"}), std::vector<std::string>{});
}

TEST_F(Files, WritesDoNothingWhileTheLatchIsSetButTheFileIsMade) {
  WriteFile(dir_ / "out.pas", "old");
  platform::SetIoLatch(ENOENT, "picture.pcx", "open");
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

class CreateFails : public Files, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateFails, RefusesAndLeavesEverythingAsItWas) {
  WriteFile(dir_ / "readonly.pas", "keep");
  chmod((dir_ / "readonly.pas").c_str(), 0444);
  const std::string target = *GetParam().target ? dir_ / GetParam().target : dir_.path();
  TextFile t;
  EXPECT_FALSE(t.Create(target));
  EXPECT_FALSE(t.IsOpen());
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, GetParam().error);
  EXPECT_EQ(IoLatchFailure().action, "create");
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

TEST_F(Files, EmptyNameWritesToTheStandardOutput) {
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

class SymbolicLink : public Files, public ::testing::WithParamInterface<LinkCase> {};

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

TEST_F(Files, SymbolicLinkLoopFailsAtCreate) {
  ASSERT_EQ(symlink("b", (dir_ / "a").c_str()), 0);
  ASSERT_EQ(symlink("a", (dir_ / "b").c_str()), 0);
  TextFile t;
  EXPECT_FALSE(t.Create(dir_ / "a"));
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, ELOOP);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a", "b"}));
}

// A file with a second name keeps both: it is written in place, only once the text is complete.
TEST_F(Files, HardLinkedFileIsWrittenInPlace) {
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
class InPlaceFailure : public Files, public ::testing::WithParamInterface<size_t> {};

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
  EXPECT_EQ(IoLatchFailure().action, "write");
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

TEST_F(Files, ReplacedFileKeepsItsMode) {
  for (const mode_t mode : {0640, 0600, 0604, 0750}) {
    SCOPED_TRACE(mode);
    WriteFile(dir_ / "out.pas", "old");
    ASSERT_EQ(chmod((dir_ / "out.pas").c_str(), mode), 0);
    ASSERT_TRUE(WriteThrough(dir_ / "out.pas", "new"));
    EXPECT_EQ(StatOf(dir_ / "out.pas").st_mode & 07777, mode);
    EXPECT_EQ(ReadFile(dir_ / "out.pas"), "new");
  }
}

TEST_F(Files, ReplacedFileKeepsItsOwnerAndGroup) {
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
TEST_F(Files, FifoWithAReaderIsWrittenDirectly) {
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

TEST_F(Files, FifoThatNobodyReadsFailsAtOnce) {
  const std::string fifo = dir_ / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  TextFile t;
  EXPECT_FALSE(t.Create(fifo));
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrNoReader);
  EXPECT_EQ(IoLatchFailure().action, "create");
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"out.fifo"});
}

// A device is written directly and never replaced: a node of its own where one may be made, else
// the system's null device, which is then only opened, as it may not be replaced anyway.
TEST_F(Files, DeviceIsWrittenDirectly) {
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

// ---- Pictures only from regular files -------------------------------------------------------

TEST_F(Files, BinaryOpenRefusesAnythingButARegularFileAtOnce) {
  const std::string fifo = dir_ / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: an ordinary open would wait for one
  for (const std::string& name : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    platform::ClearIoLatch();
    BinaryFile f;
    f.Open(name);
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(IoLatched());
    EXPECT_EQ(IoLatchFailure().error, platform::kErrNotAFile);
    EXPECT_EQ(IoLatchFailure().action, "open");
  }
}

TEST_F(Files, SizesAndPositionsBeyondTwoGibibytes) {
  const std::string path = dir_ / "sparse";
  constexpr off_t kAt = (off_t{1} << 32) + 5;  // beyond 32 bits altogether
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const bool made = fseeko(f, kAt, SEEK_SET) == 0 && std::fwrite("xyz", 1, 3, f) == 3;
  std::fclose(f);
  if (!made) GTEST_SKIP() << "no sparse file of 4 GiB here";
  BinaryFile b;
  b.Open(path);
  EXPECT_EQ(b.Size(), int64_t{kAt} + 3);
  b.Seek(int64_t{kAt} + 1);
  char got[2] = {};
  EXPECT_EQ(b.ReadExact(got, 2), 2u);
  EXPECT_EQ(std::string(got, 2), "yz");
  EXPECT_FALSE(IoLatched());
}

// ---- The standard output on a terminal ------------------------------------------------------

// The standard output made the slave of a fresh pseudo-terminal for the life of the object; a
// thread takes in what reaches the terminal.
class StdoutOnATerminal {
 public:
  StdoutOnATerminal() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    struct termios raw = {};
    tcgetattr(slave_, &raw);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes arrive as written
    tcsetattr(slave_, TCSANOW, &raw);
    dup2(slave_, STDOUT_FILENO);
    reader_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~StdoutOnATerminal() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (slave_ >= 0) close(slave_);  // the reader sees the end
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0; }
  // Everything that reached the terminal before now: a mark is written behind it and waited for.
  std::string Received() {
    static int marks = 0;
    const std::string mark = "<mark " + std::to_string(++marks) + ">";
    EXPECT_EQ(write(slave_, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string got;
    const bool arrived = testsupport::Eventually([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto at = received_.find(mark);
      if (at == std::string::npos) return false;
      got = received_.substr(0, at);
      received_.erase(0, at + mark.size());
      return true;
    });
    if (!arrived) ADD_FAILURE() << "the mark did not arrive";
    return got;
  }

 private:
  int saved_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string received_;
};

platform::Registers ModeSet(uint8_t mode) {
  platform::Registers r{};
  r.ax = mode;
  return r;
}

class HeldOutput : public Files {
 protected:
  void SetUp() override { platform::StartFreshRun(); }
  void TearDown() override { platform::StartFreshRun(); }
};

// With the picture up, the text waits for the text screen; it then appears whole.
TEST_F(HeldOutput, WaitsForTheTextScreenWhileThePictureIsUp) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.Write(std::string(TextFile::kBufferSize + 100, 'h'));
  t.WriteLn("end");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(tty.Received(), "") << "nothing under the picture";
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  const std::string got = tty.Received();
  EXPECT_EQ(got, std::string(TextFile::kBufferSize + 100, 'h') + "end\r\n");
  EXPECT_FALSE(IoLatched());
}

TEST_F(HeldOutput, InTextModeIsWrittenAtClose) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.Write(std::string(TextFile::kBufferSize + 10, 'h'));
  EXPECT_EQ(tty.Received(), "") << "held until Close";
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(tty.Received(), std::string(TextFile::kBufferSize + 10, 'h'));
}

// Text still waiting for the text screen belongs to the run before: a fresh run drops it, and
// its own text waits for the text screen again.
TEST_F(HeldOutput, AFreshRunDropsTheWaitingTextAndWaitsAnew) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  const auto write_under_the_picture = [](const char* text) {
    auto r = ModeSet(platform::kMode13h);
    platform::Int10(r);
    TextFile t;
    ASSERT_TRUE(t.Create(""));
    t.WriteLn(text);
    ASSERT_TRUE(t.Close());
  };
  write_under_the_picture("before");
  platform::StartFreshRun();
  write_under_the_picture("after");
  EXPECT_EQ(tty.Received(), "");
  auto r = ModeSet(platform::kModeText);
  platform::Int10(r);
  EXPECT_EQ(tty.Received(), "after\r\n");
}

TEST_F(HeldOutput, AFailedWriteAtTheTextScreenSetsTheLatch) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.WriteLn("Db 1");
  ASSERT_TRUE(t.Close());
  // Writes to the standard output fail from now on.
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  dup2(read_only, STDOUT_FILENO);
  close(read_only);
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, EBADF);
  EXPECT_EQ(IoLatchFailure().file, "standard output");
  EXPECT_EQ(IoLatchFailure().action, "write");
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

class SignalWhileWriting : public Files, public ::testing::WithParamInterface<SignalCase> {};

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
    platform::RunProgram("dosfile_test", WriteThenDie);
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
