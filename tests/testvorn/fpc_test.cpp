// A real Pascal compiler: Free Pascal in Turbo Pascal mode compiles a program that includes
// LOGO.PAS and LOGOPAL.PAS as the demo's source does, and the bytes behind each procedure's entry
// sequence are the data of testvorn's code images, followed by the compiler's exit sequence.
//
// On x86-64 the compiler's entry and exit sequences are not the 16-bit ones (push rbp; mov rbp,rsp
// is 4 bytes), so the program finds their length on a probe procedure of the same shape, whose
// one Db byte marks where the data begins, and then reads each generated procedure from its
// entry point: the probe's entry sequence, the data, the probe's exit sequence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "testvorn/codeimage.h"
#include "testvorn/logo_code.h"
#include "testvorn/logopalette_code.h"

namespace {

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Program(uint32_t logo_data, uint32_t palette_data) {
  return R"(Program VornBytes;

{$I LOGO.PAS}
{$I LOGOPAL.PAS}

Procedure Probe;
Begin
Asm
Db 170
End;
End; { Probe }

Var
  Entry, ExitLen: LongInt;

Procedure Dump(P: PByte; Count: LongInt);
Var
  Teller1: LongInt;
Begin
  For Teller1 := 0 To Count - 1 Do Write(P[Teller1], ' ');
  WriteLn;
End;

Begin
  Entry := 0;
  While (PByte(@Probe)[Entry] <> 170) And (Entry < 32) Do Inc(Entry);
  ExitLen := 1;
  While (PByte(@Probe)[Entry + ExitLen] <> 195) And (ExitLen < 32) Do Inc(ExitLen);
  WriteLn(Entry, ' ', ExitLen);
  Dump(PByte(@Probe), Entry + 1 + ExitLen);
  Dump(PByte(@Logo), Entry + )" +
         std::to_string(logo_data) + R"( + ExitLen);
  Dump(PByte(@LogoPalette), Entry + )" +
         std::to_string(palette_data) + R"( + ExitLen);
End.
)";
}

std::vector<int> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int> values;
  int v = 0;
  while (in >> v) values.push_back(v);
  return values;
}

TEST(FreePascal, FindsTheCodeImagesDataBehindEachEntrySequence) {
  if (Shell("command -v fpc >/dev/null 2>&1") != 0) GTEST_SKIP() << "fpc is not installed";
  const testvorn::code::CodeImage& logo = testvorn::code::Logo;
  const testvorn::code::CodeImage& palette = testvorn::code::LogoPalette;
  const uint32_t frame = testvorn::code::kEntryBytes + testvorn::code::kExitBytes;

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "vornbytes.pas", Program(logo.size - frame, palette.size - frame));
  const std::string compile = "fpc -Mtp -Rintel -FE'" + dir.path() + "' -Fi'" +
                              testsupport::SourcePath("testvorn") + "' '" +
                              (dir / "vornbytes.pas") + "' >'" + (dir / "fpc.log") + "' 2>&1";
  ASSERT_EQ(Shell(compile), 0) << testsupport::ReadFile(dir / "fpc.log");
  std::string run = "'";  // appended, not "'" + ...: GCC 12 warns wrongly (-Wrestrict) on that
  run += dir / "vornbytes";
  run += "' >'" + (dir / "bytes.txt") + "'";
  ASSERT_EQ(Shell(run), 0);

  std::istringstream out(testsupport::ReadFile(dir / "bytes.txt"));
  std::string line;
  std::getline(out, line);
  const std::vector<int> lengths = Numbers(line);
  ASSERT_EQ(lengths.size(), 2u);
  const int entry = lengths[0];
  const int exit_len = lengths[1];
  ASSERT_LT(entry, 32) << "no data byte found in the probe";
  ASSERT_LT(exit_len, 32) << "no ret found behind the probe's data";
  std::getline(out, line);
  const std::vector<int> probe = Numbers(line);
  ASSERT_EQ(probe.size(), static_cast<size_t>(entry + 1 + exit_len));
  const std::vector<int> entry_sequence(probe.begin(), probe.begin() + entry);
  const std::vector<int> exit_sequence(probe.begin() + entry + 1, probe.end());

  for (const testvorn::code::CodeImage* image : {&logo, &palette}) {
    SCOPED_TRACE(image->name);
    ASSERT_TRUE(std::getline(out, line));
    const std::vector<int> code = Numbers(line);
    const size_t data = image->size - frame;
    ASSERT_EQ(code.size(), entry + data + exit_len);
    EXPECT_EQ(std::vector<int>(code.begin(), code.begin() + entry), entry_sequence);
    const std::vector<int> want(image->code + testvorn::code::kEntryBytes,
                                image->code + testvorn::code::kEntryBytes + data);
    EXPECT_EQ(std::vector<int>(code.begin() + entry, code.begin() + entry + data), want);
    EXPECT_EQ(std::vector<int>(code.begin() + entry + data, code.end()), exit_sequence);
  }
}

}  // namespace
