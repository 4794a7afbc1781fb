// The DOS file layer: binary reads (exact and block), operations on closed files, opening
// failures; text files with CR LF, their buffer, and a target that is only replaced by a
// file written and closed without error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "platform/dosfile.h"
#include "platform/iolatch.h"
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

struct ClosedOp {
  const char* action;
  std::function<void(BinaryFile&, std::string&)> run;
};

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
    ::testing::Values(
        ClosedOp{"size", [](BinaryFile& f, std::string&) { EXPECT_EQ(f.Size(), 0); }},
        ClosedOp{"seek", [](BinaryFile& f, std::string&) { f.Seek(2); }},
        ClosedOp{"read",
                 [](BinaryFile& f, std::string& t) { EXPECT_EQ(f.ReadExact(t.data(), 4), 0u); }},
        ClosedOp{"read",
                 [](BinaryFile& f, std::string& t) { EXPECT_EQ(f.BlockRead(t.data(), 4), 0u); }},
        ClosedOp{"close", [](BinaryFile& f, std::string&) { f.Close(); }}));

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
                                           OpenCase{"", platform::kErrNoName}));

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

INSTANTIATE_TEST_SUITE_P(
    Targets, CreateFails,
    ::testing::Values(CreateCase{"ReadOnlyFile", "readonly.pas", EACCES},
                      CreateCase{"Folder", "", EISDIR},
                      CreateCase{"MissingFolder", "no/such/out.pas", ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
