// The generated files through a real Pascal compiler: Free Pascal in Turbo Pascal mode with the
// Intel assembler syntax, as a program of our own includes them. The program prints the bytes that
// stand at each generated procedure's address; those must be the procedure's frame set-up, then
// exactly the values written in the file, in order, then the frame's release and the return.
//
// The frame set-up is "push bp; mov bp, sp". The DOS compiler the files were made for encodes it
// in 3 bytes (55 89 E5); Free Pascal on x86-64 in 4 (55 48 89 E5, the same instructions on the
// 64-bit registers). The test accepts either and says which it found; it does not search for the
// data: the data must follow the set-up directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

bool HaveFpc() {
  return std::system("command -v fpc > /dev/null 2>&1") == 0;
}

struct Generated {
  std::string include;  // the name the program includes it by
  std::string proc;     // the procedure it defines
  std::string text;     // the generated file
};

// The largest picture block, 120 x 200 = 24000 values, written by the real program.
std::string LargestBlock(const TempDir& dir) {
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  testsupport::PtyOptions options;
  options.args = {testsupport::BinPath("brakto")};
  options.cwd = dir.path();
  testsupport::PtySession session(options);
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {"Pcx Filename...........: ", "picture.pcx"}, {"Pascal Filename........: ", "LARGEST.PAS"},
      {"Picture procedure......: ", "Largest"},     {"X1 Coord (left)........: ", "0"},
      {"Y1 Coord (up)..........: ", "0"},           {"X2 Coord (right).......: ", "119"},
      {"Y2 Coord (down)........: ", "199"}};
  for (const auto& [prompt, answer] : dialogue) {
    if (!session.WaitFor(prompt) || !session.WaitForKeysAtOnce()) break;
    session.Send(answer + "\r");
  }
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  return ReadFile(dir / "LARGEST.PAS");
}

// A file made by `program` from a picture of another format, written by a real encoder.
std::string FromOtherFormat(const TempDir& dir, const std::string& encode,
                            const std::vector<std::string>& args) {
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  const std::string command = "cd '" + dir.path() + "' && " + encode + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << encode;
  const auto r = convtest::RunWithoutTerminal(args, dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  return r.out;
}

TEST(GeneratedSourceCompiles, BytesBehindTheEntrySequenceAreTheValues) {
  if (!HaveFpc()) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  TempDir dir;
  const std::vector<Generated> files = {
      {"PICTURE.PAS", "Picture", ReadFile(DataPath("picture.rect-100-50-110-60.pas"))},
      {"CORNER.PAS", "Corner", ReadFile(DataPath("picture.rect-300-190-319-199.pas"))},
      {"PALETTE.PAS", "LogoPalette", ReadFile(DataPath("palette.trimbel.pas"))},
      {"LARGEST.PAS", "Largest", LargestBlock(dir)},
      // The other formats: an indexed PNG, a 16-colour PCX of four planes, a truecolour PNG
      // onto the picture's palette.
      {"FROMPNG.PAS", "FromPng",
       FromOtherFormat(dir,
                       "/usr/bin/python3 -c 'from PIL import Image; "
                       "Image.open(\"picture.pcx\").save(\"p.png\")'",
                       {testsupport::BinPath("brakto"), "-o", "-", "-n", "FromPng", "-r",
                        "10,20,70,40", "p.png"})},
      {"FROMEGA.PAS", "FromEga",
       FromOtherFormat(dir,
                       "/usr/bin/convert picture.pcx -colors 16 ppm:- | ppmtopcx -planes 4 "
                       "> ega.pcx",
                       {testsupport::BinPath("trimbel"), "-o", "-", "-n", "FromEga", "ega.pcx"})},
      {"FROMRGB.PAS", "FromRgb",
       FromOtherFormat(dir, "/usr/bin/convert picture.pcx png24:rgb.png",
                       {testsupport::BinPath("brakto"), "-o", "-", "-n", "FromRgb", "-r",
                        "0,0,99,9", "--palette", "picture.pcx", "rgb.png"})},
  };

  constexpr int kAround = 8;  // bytes read ahead of the data and behind it
  std::string program = "program Dump;\n";
  for (const auto& f : files) {
    WriteFile(dir / f.include, f.text);
    program += "{$I " + f.include + "}\n";
  }
  program +=
      "type bytes = array[0..65535] of byte;\n"
      "procedure Show(p: pointer; n: longint);\n"
      "var b: ^bytes; i: longint;\n"
      "begin\n"
      "  b := p;\n"
      "  for i := 0 to n - 1 do writeln(b^[i]);\n"
      "  writeln('-');\n"
      "end;\n"
      "begin\n";
  for (const auto& f : files) {
    const size_t n = convtest::DataBlock(f.text).values.size();
    program += "  Show(@" + f.proc + ", " + std::to_string(n + 2 * kAround) + ");\n";
  }
  program += "end.\n";
  WriteFile(dir / "dump.pas", program);

  const std::string compile =
      "cd '" + dir.path() + "' && fpc -Mtp -Rintel dump.pas > fpc.log 2>&1 && ./dump > dump.txt";
  ASSERT_EQ(std::system(compile.c_str()), 0) << ReadFile(dir / "fpc.log");

  std::istringstream dump(ReadFile(dir / "dump.txt"));
  const std::vector<std::vector<int>> entries = {{0x55, 0x48, 0x89, 0xE5}, {0x55, 0x89, 0xE5}};
  const std::vector<std::vector<int>> exits = {
      {0x48, 0x89, 0xEC, 0x5D, 0xC3}, {0x89, 0xEC, 0x5D, 0xC3}, {0x5D, 0xC3}, {0xC9, 0xC3}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.include);
    std::vector<int> bytes;
    for (std::string line; std::getline(dump, line) && line != "-";)
      bytes.push_back(std::stoi(line));
    const std::vector<int> values = convtest::DataBlock(f.text).values;
    ASSERT_EQ(bytes.size(), values.size() + 2 * kAround);

    size_t entry_size = 0;
    for (const auto& entry : entries) {
      if (std::equal(entry.begin(), entry.end(), bytes.begin())) entry_size = entry.size();
    }
    ASSERT_NE(entry_size, 0u) << "no frame set-up at the procedure's address";
    RecordProperty(f.proc + "_entry_bytes", static_cast<int>(entry_size));

    const std::vector<int> data(bytes.begin() + static_cast<long>(entry_size),
                                bytes.begin() + static_cast<long>(entry_size + values.size()));
    EXPECT_EQ(data, values) << "the data does not follow the entry sequence byte for byte";

    const auto behind = bytes.begin() + static_cast<long>(entry_size + values.size());
    bool exit_found = false;
    for (const auto& exit : exits) {
      if (std::equal(exit.begin(), exit.end(), behind)) exit_found = true;
    }
    EXPECT_TRUE(exit_found) << "no frame release and return right behind the data";
  }
}

// Files for accepted names (the longest one too), and for pictures whose names hold "}" or control
// characters, compile as they are: each is
// included in a program that calls its procedure.
TEST(GeneratedSourceCompiles, AcceptedNamesAndBracesInThePictureName) {
  if (!HaveFpc()) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  TempDir dir;
  const std::string kLongestName = "L" + std::string(126, 'x');
  struct Case {
    const char* picture;  // the picture's file name, as the header comment shows it
    const char* proc;     // the procedure's name
  };
  const Case cases[] = {
      {"a.pcx", "_"},
      {"b.pcx", "Logo_2"},
      {"c.pcx", "Absolute"},  // a directive, no reserved word
      {"d.pcx", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz_0123456789_long"},
      {"pics}logo.pcx", "Brace"},
      {"}$I nothing.pcx}", "BraceDirective"},
      {"x*)}(*y}.pcx", "BraceMarks"},
      {"new\nline\x1b[2J.pcx", "ControlCharacters"},
      {"e.pcx", kLongestName.c_str()},  // the longest name accepted
  };
  const std::string picture = ReadFile(DataPath("picture.pcx"));
  std::string program = "program Names;\n";
  int n = 0;
  for (const auto& c : cases) {
    WriteFile(dir / c.picture, picture);
    std::string include = "N";
    include += std::to_string(++n);
    include += ".PAS";
    // Brakto and Trimbel in turn.
    std::vector<std::string> args = {testsupport::BinPath(n % 2 == 1 ? "brakto" : "trimbel"),
                                     "-o",
                                     include,
                                     "-n",
                                     c.proc,
                                     c.picture};
    if (n % 2 == 1) args.insert(args.end() - 1, {"-r", "0,0,3,1"});
    const auto r = convtest::RunWithoutTerminal(args, dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    program += "{$I " + include + "}\n";
  }
  // The procedures only hold data: a call would run it. Their addresses are taken instead.
  program += "var p: pointer;\nbegin\n";
  for (const auto& c : cases) program += "  p := @" + std::string(c.proc) + ";\n";
  program += "  writeln('ok');\nend.\n";
  WriteFile(dir / "names.pas", program);
  const std::string compile =
      "cd '" + dir.path() + "' && fpc -Mtp -Rintel names.pas > fpc.log 2>&1 && ./names > out.txt";
  ASSERT_EQ(std::system(compile.c_str()), 0) << ReadFile(dir / "fpc.log");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "ok\n");
}

}  // namespace
