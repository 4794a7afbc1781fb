// The whole conversion in-process: the first 8 bytes are a rectangle (X1, Y1, X2, Y2, 16-bit
// little-endian, signed), the rest is the picture file. Each input is a fresh quiet run of the
// picture converter with every answer given, as the command line gives them. Nothing may crash;
// the exit code must be 0, 1 or 2; and on 0 the file must read as a generated procedure whose
// values are the rectangle's pixels as the plain step-by-step model of the tests decodes them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "brakto/brakto.h"
#include "converters/conversion.h"
#include "converters/frontend.h"
#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "tests/vgaunit/reference_decoder.h"
#include "testvorn/pasimage.h"
#include "vgaunit/vgaunit.h"

namespace {

char folder[] = "/tmp/fuzz_convert-XXXXXX";
std::string picture;
std::string output;

void RemoveFiles() {
  unlink(picture.c_str());
  unlink(output.c_str());
  rmdir(folder);
}

void MakeFolder() {
  if (!picture.empty()) return;
  if (mkdtemp(folder) == nullptr) abort();
  picture = std::string(folder) + "/picture.pcx";
  output = std::string(folder) + "/out.pas";
  std::atexit(RemoveFiles);
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

int16_t Get16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  MakeFolder();
  const int16_t r[4] = {Get16(data), Get16(data + 2), Get16(data + 4), Get16(data + 6)};
  const uint8_t* file = data + 8;
  const size_t file_size = size - 8;
  if (!WriteBytes(picture, file, file_size)) abort();
  unlink(output.c_str());

  platform::StartFreshRun();
  platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
  std::string rect = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                     std::to_string(r[2]) + "," + std::to_string(r[3]);
  std::string args[] = {"brakto", "-o", output, "-n", "P", "-r", rect, picture};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                  args[5].data(), args[6].data(), args[7].data(), nullptr};
  const int code = converters::RunConverter(brakto::kConverter, 8, argv);
  if (code != 0 && code != 1 && code != 2) abort();
  if (code != 0) return 0;

  // The model: the rows decoded in turn from the file's bytes behind the header.
  vgaunit_test::ReferenceDecoder model;
  model.file.assign(file, file + file_size);
  const int bytes_per_line = vgaunit::BytesPerLine(vgaunit::DecodeHeader([&] {
    std::array<uint8_t, 128> h{};
    std::copy_n(file, 128, h.begin());
    return h;
  }()));
  std::vector<uint8_t> expected;
  for (int y = 0; y <= r[3]; ++y) {
    model.ReadLine(bytes_per_line);
    if (y < r[1]) continue;
    for (int x = r[0]; x <= r[2]; ++x) expected.push_back(model.line[static_cast<size_t>(x)]);
  }
  // The file is read as the demo's build step reads a generated procedure: it must be understood
  // whole, header sizes included, and its values must be the model's.
  const pasimage::ReadResult read = pasimage::ReadGenerated(ReadBytes(output), "P");
  if (!read.procedure || read.procedure->data != expected) abort();
  return 0;
}
