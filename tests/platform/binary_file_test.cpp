// Reading a picture file: binary reads (exact and block, across the read-ahead), a move, operations
// on closed files, opening failures, and nothing but a regular file opened.
#include "platform/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/iolatch.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using platform::BinaryFile;
using platform::IoLatched;
using platform::IoLatchFailure;
using testsupport::ListDir;
using testsupport::TempDir;
using testsupport::WriteFile;

// Writes small and large files into a temporary folder, reads them back through BinaryFile, and
// checks the bytes, the returned counts and the failure recorded in the I/O latch. The latch is
// shared by all files and keeps its first failure until it is cleared. The fixture therefore
// clears it around each test, and tests that provoke failures in a loop clear it again in every
// round. Two parameterised suites derive from the fixture: one runs each operation on a closed
// file, the other opens names that must fail.
class BinaryFiles : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearIoLatch(); }
  void TearDown() override { platform::ClearIoLatch(); }
  TempDir dir_;
};

// ---- Binary files ---------------------------------------------------------------------------

TEST_F(BinaryFiles, ExactReadShortOfTheCountFailsAndKeepsTheRestOfTheTarget) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  ASSERT_TRUE(f.IsOpen());
  f.Seek(4);
  std::string target(16, '#');
  // From position 4 only six of the ten bytes are left. They are delivered although the read
  // counts as failed, and the ten characters behind them stay '#'.
  EXPECT_EQ(f.ReadExact(target.data(), target.size()), 6u);
  EXPECT_EQ(target, "456789##########");
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrFileEndsEarly);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kRead);
  EXPECT_EQ(IoLatchFailure().file, dir_ / "ten");
}

TEST_F(BinaryFiles, BlockReadAtTheEndIsNoFailure) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  EXPECT_EQ(f.Size(), 10);
  std::string target(8, '#');
  EXPECT_EQ(f.BlockRead(target.data(), 8), 8u);
  // Only two bytes are left, and only those two are written: "89" replaces "01", while "234567"
  // remains from the first read. A caller must go by the count and not by the buffer.
  EXPECT_EQ(f.BlockRead(target.data(), 8), 2u);
  EXPECT_EQ(target, "89234567");
  // Zero is how a block read reports the end, which the read loops further down rely on to stop.
  EXPECT_EQ(f.BlockRead(target.data(), 8), 0u);
  EXPECT_FALSE(IoLatched());
  f.Close();
  EXPECT_FALSE(IoLatched());
}

TEST_F(BinaryFiles, SeekBeforeTheStartDeliversNothing) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  // A negative position is accepted without a failure; it shows only in the reads that follow.
  f.Seek(-759);
  char c = '#';
  EXPECT_EQ(f.BlockRead(&c, 1), 0u);
  EXPECT_FALSE(IoLatched());
  // The same position that gives a block read a plain 0 is a failure for an exact read, because
  // the count asked for was not met.
  EXPECT_EQ(f.ReadExact(&c, 1), 0u);
  EXPECT_EQ(c, '#');
  EXPECT_TRUE(IoLatched());
  f.Seek(9);  // the file is still usable
  // Works although the latch still holds the failure from above: a set latch does not block later
  // reads.
  EXPECT_EQ(f.BlockRead(&c, 1), 1u);
  EXPECT_EQ(c, '9');
}

TEST_F(BinaryFiles, ReadsDeliverTheFileAcrossAnyBufferBoundary) {
  // Larger than any read-ahead, read in the decoder's blocks and in odd exact reads and seeks.
  std::string content(200'000, '\0');
  // The value grows by slightly more than one per byte, so the content does not repeat every 256
  // bytes: byte 0 is 0, while byte 256 is 262, stored as 6.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  WriteFile(dir_ / "big", content);
  BinaryFile f;
  f.Open(dir_ / "big");
  EXPECT_EQ(f.Size(), 200'000);
  std::string got;
  std::string block(4096, '#');
  f.Seek(128);
  // Appends only the `n` bytes delivered, since the last block is short: the 199,872 bytes after
  // position 128 make 48 full blocks and one of 3264.
  for (size_t n; (n = f.BlockRead(block.data(), block.size())) > 0;) got.append(block, 0, n);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of nearly 200,000
  // bytes.
  EXPECT_TRUE(got == content.substr(128)) << "block reads";
  // The positions jump forwards and backwards. The reads at 65,530 and 131,071 run across
  // multiples of 65,536, and the one at 199,990 meets the end of the file.
  for (const int64_t at : {65'530, 0, 131'071, 199'990, 65'536}) {
    std::string piece(16, '#');
    f.Seek(static_cast<int32_t>(at));
    const size_t n = f.BlockRead(piece.data(), piece.size());
    // At 199,990 only ten bytes are left, so `n` is 10 there and 16 at the other positions.
    EXPECT_EQ(n, std::min<size_t>(16, content.size() - static_cast<size_t>(at))) << at;
    EXPECT_EQ(piece.substr(0, n), content.substr(static_cast<size_t>(at), n)) << at;
  }
  std::string whole(200'000, '#');  // larger than the read-ahead at once
  f.Seek(0);
  EXPECT_EQ(f.ReadExact(whole.data(), whole.size()), 200'000u);
  EXPECT_TRUE(whole == content);
  // As large as the read-ahead or larger, begun inside what a small read read ahead: the bytes
  // behind the read-ahead come from the file.
  for (const size_t count : {size_t{65'536}, size_t{100'000}}) {
    std::string small(4, '#');
    f.Seek(10);
    ASSERT_EQ(f.BlockRead(small.data(), small.size()), 4u);
    std::string large(count, '#');
    EXPECT_EQ(f.ReadExact(large.data(), large.size()), count) << count;
    // The small read moved the position from 10 to 14, so the large one must begin there and
    // neither repeat nor skip a byte at the join.
    EXPECT_TRUE(large == content.substr(14, count)) << count;
  }
  EXPECT_FALSE(IoLatched());
}

TEST_F(BinaryFiles, ReopeningReadsTheNewFile) {
  WriteFile(dir_ / "a", "aaaa");
  WriteFile(dir_ / "b", "bbbb");
  BinaryFile f;
  char c = 0;
  f.Open(dir_ / "a");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'a');
  // Opened without a Close in between. Bytes read ahead from the first file must be dropped, or
  // the next read would deliver another 'a'.
  f.Open(dir_ / "b");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'b');
  f.Close();
  WriteFile(dir_ / "b", "cccc");  // changed while closed
  // The same name again, so neither the old content nor the old position may survive: the read has
  // to give the first byte of the new content.
  f.Open(dir_ / "b");
  f.ReadExact(&c, 1);
  EXPECT_EQ(c, 'c');
}

// The descriptors this process has open.
size_t OpenDescriptors() {
  // Linux lists a process's descriptors here. The listing may itself need one, so only the
  // difference between two counts means something.
  return ListDir("/proc/self/fd").size();
}

TEST_F(BinaryFiles, MovedBinaryFileReadsOnWhereTheOtherStopped) {
  std::string content(100'000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  WriteFile(dir_ / "big", content);
  WriteFile(dir_ / "other", "other");
  const size_t before = OpenDescriptors();
  BinaryFile f;
  f.Open(dir_ / "big");
  f.Seek(70'000);
  std::string piece(16, '#');
  // Moves the position on to 70,016, where the new owner must continue.
  ASSERT_EQ(f.BlockRead(piece.data(), piece.size()), 16u);  // the read-ahead filled from here on

  BinaryFile g(std::move(f));
  EXPECT_TRUE(g.IsOpen());
  EXPECT_EQ(g.Size(), 100'000);
  ASSERT_EQ(g.BlockRead(piece.data(), piece.size()), 16u);
  EXPECT_EQ(piece, content.substr(70'016, 16)) << "from the read-ahead handed over";
  // Reading `f` after the move is intended: BinaryFile leaves the source closed, and the loop at
  // the end depends on that.
  EXPECT_FALSE(f.IsOpen());

  BinaryFile h;
  h.Open(dir_ / "other");
  // One descriptor for "big", now held by `g`, and one for "other"; the move itself opened none.
  EXPECT_EQ(OpenDescriptors(), before + 2);
  h = std::move(g);  // the file "other" is closed
  // The assignment has to close the file `h` held before. If it just overwrote the descriptor, the
  // count would stay at two above the start.
  EXPECT_EQ(OpenDescriptors(), before + 1);
  ASSERT_EQ(h.BlockRead(piece.data(), piece.size()), 16u);
  // Two reads of 16 bytes have gone before, one through `f` and one through `g`: 70,000 + 32.
  EXPECT_EQ(piece, content.substr(70'032, 16));
  EXPECT_FALSE(IoLatched());

  // Assigning an empty file releases the last descriptor. Unlike an explicit Close on a file that
  // is not open, this must leave the latch alone.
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
  // Gets the closed file and a buffer of four characters. Operations with a result check it inside
  // the function, as the test body sees only the buffer and the latch.
  std::function<void(BinaryFile&, std::string&)> run;
};

void PrintTo(const ClosedOp& op, std::ostream* os) {
  *os << op.name << " (" << op.action << ")";
}

class ClosedFile : public BinaryFiles, public ::testing::WithParamInterface<ClosedOp> {};

TEST_P(ClosedFile, EveryOperationFailsAndChangesNothing) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile f;
  f.Open(dir_ / "ten");
  f.Close();
  // Opening and closing must not have failed, because the latch would keep that failure and the
  // checks below would judge it instead of the operation's.
  ASSERT_FALSE(IoLatched());
  std::string target(4, '#');
  GetParam().run(f, target);
  EXPECT_EQ(target, "####");
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, platform::kErrNotOpen);
  // Compares the text and not the pointers, since both sides are C strings.
  EXPECT_STREQ(platform::IoActionName(IoLatchFailure().action), GetParam().action);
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
      // The operation names are distinct and purely alphabetic, so they can serve as test names as
      // they are. The actions could not: "read" occurs twice.
      return std::string(case_info.param.name);
    });

TEST_F(BinaryFiles, FailedOperationsKeepTheFirstFailureAndTheFileWorks) {
  WriteFile(dir_ / "ten", "0123456789");
  BinaryFile missing;
  // Fails and sets the latch, which stays set for the rest of the test.
  missing.Open(dir_ / "nothing");
  BinaryFile f;
  f.Open(dir_ / "ten");  // an open does not consult the latch
  ASSERT_TRUE(f.IsOpen());
  char c = 0;
  EXPECT_EQ(f.ReadExact(&c, 1), 1u);
  EXPECT_EQ(c, '0');
  // The successful open and read have neither cleared nor replaced the failure of the other file.
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kOpen);
  EXPECT_EQ(IoLatchFailure().file, dir_ / "nothing");
}

struct OpenCase {
  // A placeholder is needed because the table is built before any fixture, and so before the
  // folder exists.
  const char* name;  // "<dir>" is the temporary folder itself
  // Either an errno value or one of the platform's own codes; the latch reports both in the same
  // field.
  int error;
};

// The quotes make the empty name visible in a failure message.
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" (error " << c.error << ")";
}

class OpenFails : public BinaryFiles, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFails, LeavesTheFileClosedWithTheReason) {
  std::string name = GetParam().name;
  if (name == "<dir>") name = dir_.path();
  // Asks whether the name starts with the placeholder and its slash, then cuts those six
  // characters: "<dir>/missing.pcx" becomes "missing.pcx" inside the folder. The empty name
  // matches neither condition and reaches Open unchanged.
  if (name.rfind("<dir>/", 0) == 0) name = dir_ / name.substr(6);
  BinaryFile f;
  f.Open(name);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, GetParam().error);
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kOpen);
  EXPECT_FALSE(platform::IoReasonText(IoLatchFailure().error).empty());
}

// A folder is reported with the system's own EISDIR, unlike the pipe and the device further down,
// which give kErrNotAFile. A missing folder and a missing file give the same ENOENT.
INSTANTIATE_TEST_SUITE_P(Names, OpenFails,
                         ::testing::Values(OpenCase{"<dir>", EISDIR},
                                           OpenCase{"<dir>/missing.pcx", ENOENT},
                                           OpenCase{"<dir>/no/such/folder.pcx", ENOENT},
                                           OpenCase{"", platform::kErrNoName}),
                         [](const ::testing::TestParamInfo<OpenCase>& case_info) {
                           // These names contain characters that googletest does not accept in a
                           // test name, and one is empty, so they are converted first.
                           return testsupport::CaseName(case_info.param.name);
                         });

TEST_F(BinaryFiles, NamesAreUsedWhole) {
  const std::string name(120, 'n');  // longer than 79 characters, with a blank inside
  // The blank at the end matters: if the name were trimmed, no such file would exist and the open
  // would fail.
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

// ---- Pictures only from regular files -------------------------------------------------------

TEST_F(BinaryFiles, BinaryOpenRefusesAnythingButARegularFileAtOnce) {
  const std::string fifo = dir_ / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: an ordinary open would wait for one
  // The pipe tests that the open does not wait, the device that a source without an end is turned
  // away before any read.
  for (const std::string& name : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    // The second name needs an empty latch, or the failure of the first would satisfy its checks.
    platform::ClearIoLatch();
    BinaryFile f;
    f.Open(name);
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(IoLatched());
    EXPECT_EQ(IoLatchFailure().error, platform::kErrNotAFile);
    EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kOpen);
  }
}

TEST_F(BinaryFiles, SizesAndPositionsBeyondTwoGibibytes) {
  const std::string path = dir_ / "sparse";
  // Cut to 32 bits this position would be 5, so a lost upper half leads to a clearly different
  // place in the file.
  constexpr off_t kAt = (off_t{1} << 32) + 5;  // beyond 32 bits altogether
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Seeking past the end and writing three bytes leaves a hole, which takes up hardly any disk
  // space where the file system supports it.
  const bool made = fseeko(f, kAt, SEEK_SET) == 0 && std::fwrite("xyz", 1, 3, f) == 3;
  std::fclose(f);
  if (!made) GTEST_SKIP() << "no sparse file of 4 GiB here";
  BinaryFile b;
  b.Open(path);
  // The three bytes written end at 4,294,967,301 + 3 = 4,294,967,304, and that is the size.
  EXPECT_EQ(b.Size(), int64_t{kAt} + 3);
  b.Seek(int64_t{kAt} + 1);
  char got[2] = {};
  // One byte past the start of "xyz", so "yz" is expected; a position cut to 32 bits would land in
  // the hole and deliver zero bytes.
  EXPECT_EQ(b.ReadExact(got, 2), 2u);
  EXPECT_EQ(std::string(got, 2), "yz");
  EXPECT_FALSE(IoLatched());
}

}  // namespace
