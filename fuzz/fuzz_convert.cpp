// The whole conversion in-process. The first 8 bytes are a rectangle (X1, Y1, X2, Y2, 16-bit
// little-endian, signed); the 9th chooses the rest: its low two bits the form (asm, const, c,
// bin), bit 2 a second rectangle in the next 8 bytes, bit 3 a grid in the next 4 (W, H, X, Y, a
// byte each), bit 4 --skip-blank, bit 5 --split, bit 6 --palette onto the picture's own file,
// bit 7 --nearest with it; without --palette, bit 7 says that two bytes of sprite options follow:
// the key, then in its low two bits the kind (none, mask, rle, compiled), in bit 2 --key, in bit 3
// --layout planar, in bit 4 --phases 4 and in bit 5 --trim. A first rectangle whose X1 is -32768
// is -r auto instead (the whole picture trimmed, or with the grid each cell). The rest is the
// picture file, of any format the
// converters read (PCX of every layout, PNG). Each input is a fresh quiet run of the picture
// converter with every answer given, as the command line gives them. Nothing may crash; the exit
// code must be 0, 1 or 2; and on 0 the file must hold the pieces' values, in their order, as the
// plain step-by-step model of the tests decodes the picture: a single asm piece read as the demo's
// build step reads a generated procedure, every other file's values read from its data lines, raw
// bytes as they are. The model knows the 256-colour PCX as it stands; for the other formats, and
// onto a palette, the file must hold one value for each pixel of the pieces. A sprite's bin file of
// a 256-colour PCX must be the model's pixels as its kind writes them: the mask kind's pixels (the
// key's 0) and mask, the runs drawn over the key giving back the piece. Trimmed, the model's pieces
// are the boxes of the model's pixels that differ from the background (the key, else each piece's
// top-left pixel); a written run never holds a piece of nothing but its background but as a cell
// --skip-blank leaves out.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "brakto/brakto.h"
#include "converters/conversion.h"
#include "converters/frontend.h"
#include "fuzz/model.h"
#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "platform/run.h"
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

struct Rect {
  int x1, y1, x2, y2;
  bool cell;
};

std::string Corners(const uint8_t* p) {
  return std::to_string(Get16(p)) + "," + std::to_string(Get16(p + 2)) + "," +
         std::to_string(Get16(p + 4)) + "," + std::to_string(Get16(p + 6));
}

// The values of a text form's data lines in file order: the lines that begin with "Db " (asm),
// or with blanks and then a digit (const, c).
std::vector<uint8_t> DataValues(const std::string& text) {
  std::vector<uint8_t> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 2;
    if (line.substr(0, 3) == "Db ") {
      line.remove_prefix(3);
    } else {
      const size_t first = line.find_first_not_of(' ');
      if (first == 0 || first == std::string_view::npos || line[first] < '0' || line[first] > '9')
        continue;
      line.remove_prefix(first);
    }
    int v = -1;
    for (const char c : line) {
      if (c >= '0' && c <= '9') {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
        if (v > 255) abort();
      } else if (v >= 0) {
        values.push_back(static_cast<uint8_t>(v));
        v = -1;
      }
    }
    if (v >= 0) values.push_back(static_cast<uint8_t>(v));
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  MakeFolder();
  const uint8_t choice = data[8];
  size_t at = 9;
  std::vector<std::string> args = {"brakto", "-o", output, "-n", "P", "-r", Corners(data)};
  static const char* const kForms[] = {"asm", "const", "c", "bin"};
  const std::string form = kForms[choice & 3];
  args.insert(args.end(), {"-f", form});
  std::vector<Rect> rects = {
      {Get16(data), Get16(data + 2), Get16(data + 4), Get16(data + 6), false}};
  const bool rect_auto = Get16(data) == INT16_MIN;
  bool trim = rect_auto;
  if (rect_auto) {
    args.back() = "auto";
    rects.clear();  // the whole picture, once its size is known, unless a grid is given
  }
  if ((choice & 4) != 0) {
    if (size < at + 8) return 0;
    args.insert(args.end(), {"-r", Corners(data + at) + "=Q"});
    rects.push_back({Get16(data + at), Get16(data + at + 2), Get16(data + at + 4),
                     Get16(data + at + 6), false});
    at += 8;
  }
  int grid[4] = {};
  if ((choice & 8) != 0) {
    if (size < at + 4) return 0;
    for (int i = 0; i < 4; ++i) grid[i] = data[at + static_cast<size_t>(i)];
    args.insert(args.end(),
                {"--grid", std::to_string(grid[0]) + "x" + std::to_string(grid[1]) + "+" +
                               std::to_string(grid[2]) + "+" + std::to_string(grid[3])});
    at += 4;
  }
  if ((choice & 16) != 0) args.emplace_back("--skip-blank");
  if ((choice & 32) != 0) args.emplace_back("--split");
  const bool onto = (choice & 64) != 0;
  if (onto) args.insert(args.end(), {"--palette", picture});
  if (onto && (choice & 128) != 0) args.emplace_back("--nearest");
  int sprite = 0;  // none, mask, rle, compiled
  int key = -1;
  if (!onto && (choice & 128) != 0) {
    if (size < at + 2) return 0;
    static const char* const kKinds[] = {"", "mask", "rle", "compiled"};
    sprite = data[at + 1] & 3;
    if (sprite != 0) args.insert(args.end(), {"--sprite", kKinds[sprite]});
    if ((data[at + 1] & 4) != 0) {
      key = data[at];
      args.insert(args.end(), {"--key", std::to_string(key)});
    }
    if ((data[at + 1] & 8) != 0) args.insert(args.end(), {"--layout", "planar"});
    if ((data[at + 1] & 16) != 0) args.insert(args.end(), {"--phases", "4"});
    if ((data[at + 1] & 32) != 0) {
      args.emplace_back("--trim");
      trim = true;
    }
    if ((data[at + 1] & 24) != 0) sprite |= 4;  // planes: no model of their order here
    at += 2;
  }
  args.push_back(picture);
  if (size < at) return 0;
  const uint8_t* file = data + at;
  const size_t file_size = size - at;
  if (!WriteBytes(picture, file, file_size)) abort();
  unlink(output.c_str());

  platform::StartFreshRun();
  platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code =
      converters::RunConverter(brakto::kConverter, static_cast<int>(args.size()), argv.data());
  if (code != 0 && code != 1 && code != 2) abort();
  if (code != 0) return 0;

  // Another format, onto a palette, or a rectangle beyond the screen (cut from the picture at its
  // own size, which the model's screen does not hold): no model, but every pixel of every piece is
  // a value.
  const bool seed_pcx =
      file_size >= 128 && file[0] == 10 && file[2] == 1 && file[3] == 8 && file[65] == 1;
  if (sprite != 0 && (form != "bin" || !seed_pcx || sprite > 3)) return 0;  // no model
  // Trimmed, the sizes are the drawing's: only the model knows them.
  if (trim && (!seed_pcx || onto)) return 0;
  // The picture's own size, as its header says it: -r auto alone cuts it whole; beyond the
  // screen the grid's cells run past what the model's screen holds.
  const int own_width = (file[8] | (file[9] << 8)) - (file[4] | (file[5] << 8)) + 1;
  const int own_height = (file[10] | (file[11] << 8)) - (file[6] | (file[7] << 8)) + 1;
  if (trim && (own_width > 320 || own_height > 200)) return 0;
  if (rect_auto && (choice & 8) == 0) rects.push_back({0, 0, own_width - 1, own_height - 1, false});
  const bool beyond = std::any_of(rects.begin(), rects.end(),
                                  [](const Rect& r) { return r.x2 >= 320 || r.y2 >= 200; });
  if (trim && beyond) return 0;  // the model's screen does not hold the drawing
  if (!seed_pcx || onto || beyond) {
    if (form != "bin" || (choice & 24) != 0) return 0;  // grid cells may be left out
    size_t values = 0;
    for (const Rect& r : rects) {
      values += static_cast<size_t>(r.x2 - r.x1 + 1) * static_cast<size_t>(r.y2 - r.y1 + 1);
    }
    if (ReadBytes(output).size() != values) abort();
    return 0;
  }

  // The grid's cells, as the run accepted the picture: whole cells of the picture's width and
  // height (cut to 320 x 200), row by row.
  const vgaunit::pcx_header header = vgaunit::DecodeHeader([&] {
    std::array<uint8_t, 128> h{};
    std::copy_n(file, 128, h.begin());
    return h;
  }());
  if ((choice & 8) != 0 && grid[0] > 0 && grid[1] > 0) {
    const int width = std::clamp(int{header.Xmax} - header.Xmin + 1, 0, 320);
    const int height = std::clamp(int{header.Ymax} - header.Ymin + 1, 0, 200);
    for (int y = grid[3]; y + grid[1] <= height; y += grid[1]) {
      for (int x = grid[2]; x + grid[0] <= width; x += grid[0]) {
        rects.push_back({x, y, x + grid[0] - 1, y + grid[1] - 1, true});
      }
    }
  }

  // The model: the rows down to the lowest piece's, as the step-by-step model's load of the
  // file shows them. A rectangle that the run accepted lies inside the screen.
  int bottom = 0;
  for (const Rect& r : rects) bottom = std::max(bottom, r.y2);
  static fuzz_model::ModelLoad model;  // 64 KB, not on the stack
  model = fuzz_model::ModelLoad{};
  fuzz_model::Load(file, file_size, true, vgaunit::BytesPerLine(header),
                   int{header.Xmax} - header.Xmin + 1, bottom + 1, model);
  const auto at_model = [&](int x, int y) {
    return model.screen[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)];
  };
  // Trimmed: each piece the box of the pixels that differ from its background, found pixel by
  // pixel; a cell of nothing else is left out with --skip-blank, and refused without it.
  std::vector<bool> blank(rects.size(), false);
  if (trim) {
    for (size_t i = 0; i < rects.size(); ++i) {
      Rect& r = rects[i];
      if (r.x1 < 0 || r.y1 < 0 || r.x2 >= 320 || r.y2 >= 200) abort();
      const int background = key >= 0 ? key : at_model(r.x1, r.y1);
      Rect box = {r.x2 + 1, r.y2 + 1, r.x1 - 1, r.y1 - 1, r.cell};
      for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
          if (at_model(x, y) == background) continue;
          box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y),
                 r.cell};
        }
      }
      if (box.x2 < box.x1) {
        if (!r.cell || (choice & 16) == 0) abort();  // written, though nothing is drawn
        blank[i] = true;
        continue;
      }
      r = box;
    }
  }
  std::vector<uint8_t> expected;
  size_t pieces = 0;
  for (const Rect& r : rects) {
    if (r.x1 < 0 || r.y1 < 0 || r.x2 >= 320 || r.y2 >= 200) abort();
    std::vector<uint8_t> values;
    for (int y = r.y1; y <= r.y2; ++y) {
      for (int x = r.x1; x <= r.x2; ++x) values.push_back(at_model(x, y));
    }
    const bool one_colour =
        std::all_of(values.begin(), values.end(), [&](uint8_t v) { return v == values.front(); });
    if (trim ? blank[static_cast<size_t>(&r - rects.data())]
             : r.cell && (choice & 16) != 0 && one_colour) {
      continue;
    }
    expected.insert(expected.end(), values.begin(), values.end());
    ++pieces;
  }
  const std::string text = ReadBytes(output);
  if (sprite != 0) {
    // Only a given key makes a sprite of a PCX; the pieces one after another in their kind.
    if (key < 0 || (choice & 24) != 0) return 0;  // grid cells may be left out
    std::vector<uint8_t> written(text.begin(), text.end());
    size_t from = 0;
    size_t on = 0;
    for (const Rect& r : rects) {
      const auto w = static_cast<size_t>(int64_t{r.x2} - r.x1 + 1);
      const size_t n = w * static_cast<size_t>(int64_t{r.y2} - r.y1 + 1);
      const std::vector<uint8_t> piece(expected.begin() + static_cast<ptrdiff_t>(from),
                                       expected.begin() + static_cast<ptrdiff_t>(from + n));
      from += n;
      if (sprite == 1) {
        if (on + 2 * n > written.size()) abort();
        for (size_t i = 0; i < n; ++i) {
          const bool clear = piece[i] == key;
          if (written[on + i] != (clear ? 0 : piece[i])) abort();
          if (written[on + n + i] != (clear ? 0xFF : 0x00)) abort();
        }
        on += 2 * n;
        continue;
      }
      // The runs drawn over the key: a skip, a draw and its pixels, 255 ending a row.
      std::vector<uint8_t> drawn(n, static_cast<uint8_t>(key));
      for (size_t row = 0; row * w < n; ++row) {
        size_t x = 0;
        for (;;) {
          if (on >= written.size()) abort();
          const uint8_t skip = written[on++];
          if (skip == 255) break;
          if (on >= written.size()) abort();
          const uint8_t count = written[on++];
          x += skip;
          if (x + count > w || on + count > written.size()) abort();
          std::copy_n(written.begin() + static_cast<ptrdiff_t>(on), count,
                      drawn.begin() + static_cast<ptrdiff_t>(row * w + x));
          on += count;
          x += count;
        }
      }
      if (drawn != piece) abort();
    }
    if (on != written.size()) abort();
    return 0;
  }
  if (form == "bin") {
    if (text != std::string(expected.begin(), expected.end())) abort();
    return 0;
  }
  if (form == "asm" && pieces == 1 && rects.size() == 1 && expected.size() <= 24000) {
    // The file is read as the demo's build step reads a generated procedure: it must be
    // understood whole, header sizes included, and its values must be the model's.
    const pasimage::ReadResult read = pasimage::ReadGenerated(text, "P");
    if (!read.procedure || read.procedure->data != expected) abort();
    return 0;
  }
  if (DataValues(text) != expected) abort();
  return 0;
}
