#include "brakto/brakto.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "brakto/trim.h"
#include "converters/checks.h"
#include "converters/dialogue.h"
#include "converters/pick.h"
#include "converters/report.h"
#include "palettes/palettes.h"
#include "pictures/png_write.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/reset_in_place.h"
#include "platform/text_file.h"
#include "platform/write_all.h"

namespace brakto {

BraktoState state;
const Converter kConverter;

namespace {

using converters::Checked;
using converters::Refusal;

// One factor of the size: computed in 16 bits, then widened with its sign.
int32_t Extent(int16_t from, int16_t to) {
  return static_cast<int16_t>(static_cast<uint16_t>(to - from + 1));
}

// What to do about a piece too large for the asm form.
constexpr const char* kSizeHint =
    "; --split cuts it into strips of whole rows, and --format const, c or bin takes it whole";

int32_t SizeOf(const Cut& c) {
  return Extent(c.x1, c.x2) * Extent(c.y1, c.y2);
}

// A piece's rows from the top, each from its left column, into `values` (its buffer reused).
void ValuesOf(const Cut& c, const converters::Pixels& pixels, std::vector<uint8_t>& values) {
  values.clear();
  values.reserve(static_cast<size_t>(std::max(SizeOf(c), 0)));
  for (int y = c.y1; y <= c.y2; ++y) {
    const uint8_t* row = pixels.Row(y);
    values.insert(values.end(), row + c.x1, row + c.x2 + 1);
  }
}

// Whether every pixel of the piece is the colour of its first, read where the pixels lie.
bool OneColour(const Cut& c, const converters::Pixels& pixels) {
  const uint8_t first = pixels.Row(c.y1)[c.x1];
  for (int y = c.y1; y <= c.y2; ++y) {
    const uint8_t* row = pixels.Row(y);
    if (std::any_of(row + c.x1, row + c.x2 + 1, [&](uint8_t v) { return v != first; })) {
      return false;
    }
  }
  return true;
}

// The first pixel of the piece, row by row, that is an index `reserved` keeps: its column and
// row, or nothing.
std::optional<std::pair<int, int>> FirstReserved(const Cut& c, const converters::Pixels& pixels,
                                                 const palettes::Reserved& reserved) {
  for (int y = c.y1; y <= c.y2; ++y) {
    const uint8_t* row = pixels.Row(y);
    const uint8_t* found =
        std::find_if(row + c.x1, row + c.x2 + 1, [&](uint8_t v) { return reserved.index[v]; });
    if (found != row + c.x2 + 1) return std::pair<int, int>{static_cast<int>(found - row), y};
  }
  return std::nullopt;
}

void AbandonOutput() {
  state.emitter.T.Abandon();
}

}  // namespace

std::optional<converters::Refusal> BeyondTheLargestOutput(const std::string& PcxFile,
                                                          int64_t pieces, int64_t bytes) {
  if (pieces > kMostPieces) {
    return Refusal::OfSize(PcxFile, "the request asks for more than " +
                                        std::to_string(kMostPieces) +
                                        " pieces, the most a run writes");
  }
  if (bytes > kLargestOutput) {
    return Refusal::OfSize(PcxFile, "the pieces hold " + std::to_string(bytes) +
                                        " bytes; a run writes at most " +
                                        std::to_string(kLargestOutput) + " (64 MiB)");
  }
  return std::nullopt;
}

int64_t WrittenValues(const converters::Request& request, const std::vector<Cut>& cuts) {
  int64_t total = 0;
  for (const Cut& c : cuts) {
    const int64_t height = Extent(c.y1, c.y2);
    for (int s = 0; s < request.phases; ++s) {
      const int64_t width = Extent(c.x1, c.x2) + s;
      switch (request.sprite) {
        case sprites::Kind::kNone:
          total += width * height;
          break;
        case sprites::Kind::kMask:
          total += 2 * width * height;
          break;
        case sprites::Kind::kRle:
          total += (2 * width + 24) * height;
          break;
        case sprites::Kind::kCompiled:
          total += 6 * width * height;
          break;
      }
    }
  }
  return total;
}

std::optional<Refusal> BeyondTheLargestOutputAsWritten(const converters::Request& request,
                                                       const std::string& PcxFile,
                                                       const std::vector<Cut>& cuts) {
  if (request.sprite == sprites::Kind::kNone && request.phases == 1) return std::nullopt;
  const int64_t values = WrittenValues(request, cuts);
  if (values <= kLargestOutput) return std::nullopt;
  const bool compiled = request.sprite == sprites::Kind::kCompiled;
  return Refusal::OfSize(
      PcxFile, "the pieces as written hold " + std::to_string(values) +
                   (compiled ? " values (each store counted as six)" : " values") +
                   "; a run writes at most " + std::to_string(kLargestOutput) + " (64 MiB)");
}

Checked<std::vector<Cut>> CutsFromRequest(const converters::Request& request,
                                          const std::string& PcxFile, const std::string& ProcName,
                                          const converters::Picture& picture) {
  std::vector<Cut> cuts;
  const auto& pieces = request.pieces;
  const bool alone = pieces.size() == 1 && !pieces.front().grid;
  const int64_t width = converters::CutWidth(picture);
  const int64_t height = converters::CutHeight(picture);
  for (const converters::PieceOption& p : pieces) {
    if (p.whole) {
      if (width < 1 || height < 1) return Refusal::OfPieces(PcxFile, "the picture has no pixel");
      cuts.push_back({ProcName, 0, 0, static_cast<int16_t>(width - 1),
                      static_cast<int16_t>(height - 1), false});
      continue;
    }
    if (!p.grid) {
      if (auto r = converters::CheckRectangle(PcxFile, p.rect, picture)) return *r;
      std::string name = p.name;
      if (name.empty()) name = alone ? ProcName : ProcName + std::to_string(p.number);
      cuts.push_back({name, static_cast<int16_t>(p.rect[0]), static_cast<int16_t>(p.rect[1]),
                      static_cast<int16_t>(p.rect[2]), static_cast<int16_t>(p.rect[3]), false});
      continue;
    }
    const int64_t w = p.rect[0];
    const int64_t h = p.rect[1];
    const int64_t left = p.rect[2];
    const int64_t top = p.rect[3];
    const int64_t columns = w >= 1 && left < width ? (width - left) / w : 0;
    const int64_t rows = h >= 1 && top < height ? (height - top) / h : 0;
    // Counted before a cell is made: a grid of tiny cells on a large sheet asks for millions.
    if (columns >= 1 && rows >= 1) {
      const int64_t total = static_cast<int64_t>(cuts.size()) + columns * rows;
      int64_t bytes = columns * rows * w * h;
      for (const Cut& c : cuts) bytes += SizeOf(c);
      // Trimmed, the pieces' size is known once they are: it is bounded then.
      if (auto r = BeyondTheLargestOutput(PcxFile, total, request.trim ? 0 : bytes)) return *r;
    }
    if (columns < 1 || rows < 1) {
      const std::string grid = std::to_string(w) + "x" + std::to_string(h) + "+" +
                               std::to_string(left) + "+" + std::to_string(top);
      return Refusal::OfPieces(PcxFile,
                               "the grid " + grid + " holds no whole cell of the picture (" +
                                   std::to_string(width) + " x " + std::to_string(height) + ")");
    }
    for (int64_t row = 0; row < rows; ++row) {
      for (int64_t column = 0; column < columns; ++column) {
        const auto x = static_cast<int16_t>(left + column * w);
        const auto y = static_cast<int16_t>(top + row * h);
        cuts.push_back({ProcName + std::to_string(row * columns + column + 1), x, y,
                        static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1), true});
      }
    }
  }
  return cuts;
}

namespace {

// Why a piece of nothing but its background cannot be trimmed: "the cell Hero5 holds nothing but
// the key, index 0: ...".
std::string NothingDrawn(const converters::Request& request, const std::vector<Cut>& cuts,
                         const Cut& c, int key, uint8_t background) {
  std::string what = "the piece " + c.name;
  if (c.cell) {
    what = "the cell " + c.name;
  } else if (cuts.size() == 1) {
    what = request.pieces.front().whole ? "the picture" : "the rectangle";
  }
  const std::string colour =
      key >= 0 ? "the key, index " + std::to_string(key)
               : "its top-left pixel's colour, index " + std::to_string(background);
  return what + " holds nothing but " + colour + ": no drawing to trim to" +
         (c.cell ? " (--skip-blank leaves such cells out)" : "");
}

}  // namespace

Checked<std::vector<Cut>> TrimCuts(const converters::Request& request, const std::string& PcxFile,
                                   const std::vector<Cut>& cuts, const converters::Pixels& pixels,
                                   int key) {
  std::vector<Cut> trimmed;
  trimmed.reserve(cuts.size());
  for (const Cut& c : cuts) {
    const Box within{c.x1, c.y1, c.x2, c.y2};
    const uint8_t background = BackgroundOf(pixels, within, key);
    const std::optional<Box> box = DrawingBox(pixels, within, background);
    Cut piece = c;
    if (!box) {
      if (c.cell && request.skip_blank) {
        piece.blank = true;
        trimmed.push_back(piece);
        continue;
      }
      return Refusal::OfPieces(PcxFile, NothingDrawn(request, cuts, c, key, background));
    }
    piece.x1 = static_cast<int16_t>(box->x1);
    piece.y1 = static_cast<int16_t>(box->y1);
    piece.x2 = static_cast<int16_t>(box->x2);
    piece.y2 = static_cast<int16_t>(box->y2);
    piece.dx = static_cast<int16_t>(box->x1 - c.x1);
    piece.dy = static_cast<int16_t>(box->y1 - c.y1);
    trimmed.push_back(piece);
  }
  return trimmed;
}

Checked<std::vector<Cut>> ApplySizeLimit(const converters::Request& request,
                                         const std::string& PcxFile,
                                         const std::vector<Cut>& given) {
  const bool asm_form = request.form == srcgen::Form::kAsm;
  const bool split = request.split;
  std::vector<Cut> cuts;
  for (const Cut& c : given) {
    const int32_t size = SizeOf(c);
    if (c.blank || size <= MaxSize || (!asm_form && !split)) {
      cuts.push_back(c);
      continue;
    }
    if (!split) {
      const std::string what =
          given.size() == 1 && !c.cell ? std::string("the rectangle") : "the piece " + c.name;
      return Refusal::OfSize(PcxFile, what + " is " + std::to_string(size) +
                                          " bytes; Pascal allows statements of at most 24000 "
                                          "bytes" +
                                          kSizeHint);
    }
    const int32_t rows = MaxSize / Extent(c.x1, c.x2);
    int strip = 0;
    for (int32_t y = c.y1; y <= c.y2; y += rows) {
      const auto last = static_cast<int16_t>(std::min<int32_t>(y + rows - 1, c.y2));
      Cut piece = c;
      piece.name += std::to_string(++strip);
      piece.y1 = static_cast<int16_t>(y);
      piece.y2 = last;
      piece.dy = static_cast<int16_t>(c.dy + (y - c.y1));
      cuts.push_back(piece);
    }
  }
  return cuts;
}

namespace {

// Whether `a` and `b` hold the same bytes: names are short, compared here byte by byte rather
// than through a call.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The names seen, as the form compares them, that are not of the numbered family below: their
// bytes end to end in one buffer, and an open-addressed table, at most half full, of 32-bit slots.
// A slot holds the name's number (plus one, 0 is empty) in its low bits, as many as the table has
// places, and its hash's high bits above them (the low bits are where its look began). A look
// compares those bits first and reads a name's bytes only where they agree. The table takes the
// size of the names expected at its first name (none before) and grows by doubling beyond them;
// each name costs one look whatever the number before it, and no allocation of its own.
class NameSet {
 public:
  // At most `expected` names, as far as the caller knows: the table takes that size at its first
  // name (none before), and grows only beyond it.
  explicit NameSet(size_t expected) : expected_(expected) {}

  // False when the name was there already.
  bool Insert(std::string_view name) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const uint32_t hash = Hash(name);
    const uint32_t mask = Mask();
    for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint32_t s = slots_[slot];
      if (s == 0) {
        slots_[slot] = (hash & ~mask) | (count_ + 1);
        break;
      }
      if (((s ^ hash) & ~mask) == 0 && Name((s & mask) - 1) == name) return false;
    }
    bytes_.append(name);
    starts_.push_back(static_cast<uint32_t>(bytes_.size()));
    ++count_;
    return true;
  }

 private:
  static uint32_t Hash(std::string_view name) {
    const uint64_t h = std::hash<std::string_view>{}(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  uint32_t Mask() const { return static_cast<uint32_t>(slots_.size() - 1); }
  std::string_view Name(uint32_t i) const {
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }

  // Twice the places, each name placed again by its hash (taken anew); at most 2^31 places, so
  // that a name's number plus one always fits the low bits.
  void Grow() {
    size_t size = 16;
    if (slots_.empty()) {
      // Sized at once for up to 2^24 names; beyond, the table grows as they come.
      const size_t expected = std::min(expected_, size_t{1} << 24);
      while (size < 2 * expected) size *= 2;
      starts_.reserve(expected + 1);
      bytes_.reserve(expected * 16);
    } else {
      size = 2 * slots_.size();
    }
    if (size > (size_t{1} << 31)) std::abort();  // 2^30 names: far beyond kMostPieces's
    slots_.assign(size, 0);
    const uint32_t mask = Mask();
    for (uint32_t i = 0; i < count_; ++i) {
      const uint32_t hash = Hash(Name(i));
      uint32_t slot = hash & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = (hash & ~mask) | (i + 1);
    }
  }

  size_t expected_;
  std::string bytes_;
  std::vector<uint32_t> starts_{0};  // name i is bytes_[starts_[i], starts_[i + 1])
  std::vector<uint32_t> slots_;
  uint32_t count_ = 0;
};

// The names of one stem followed by a number and a tail: a grid's cells S1 ... SN, and each name
// made from them (S1Width, S1Phase0Mask ...). Such a name is the stem, the number's digits as the
// longest run of digits there (the first not 0, at most 9, the number at most `most`), and the
// tail behind them, which begins with no digit; so two names of the family are the same name
// exactly when their numbers and tails are. Each tail (at most kMostTails of them) has a bitmap
// of the numbers seen: a look reads a few bits, whatever the number of names. A name of another
// shape, a larger number, or a tail beyond the first kMostTails is not of the family; which it is
// depends on the name alone (the tails taken stay, and once there are kMostTails none is added),
// so that every name is looked for where it was put.
class NumberedNames {
 public:
  enum class Look : uint8_t { kOther, kNew, kSeen };
  static constexpr size_t kNoTail = SIZE_MAX;

  NumberedNames(std::string stem, uint32_t most) : stem_(std::move(stem)), most_(most) {}

  // The name as the form compares it (folded where the form folds).
  Look Insert(std::string_view key) {
    size_t at = 0;
    const uint32_t number = Number(key, /*fold=*/false, at);
    if (number == 0) return Look::kOther;
    return Mark(number, TailIndex(key.substr(at)));
  }

  // A piece's own name as it stands, folded here where `fold`: its number when it is the stem and
  // a number of the family with no tail, else 0. Its name followed by a suffix that begins with
  // no digit is that number with the suffix as its tail.
  uint32_t BareNumber(std::string_view name, bool fold) const {
    size_t at = 0;
    const uint32_t number = Number(name, fold, at);
    return at == name.size() ? number : 0;
  }

  // The tail's place, taken anew while there are fewer than kMostTails; kNoTail beyond. The names
  // of a piece come in the same order of tails each time: the one after the last found is looked
  // at first.
  size_t TailIndex(std::string_view tail) {
    const size_t n = tails_.size();
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (next_ + k) % n;
      if (SameBytes(tails_[i], tail)) {
        next_ = i + 1;
        return i;
      }
    }
    if (n == kMostTails) return kNoTail;
    tails_.emplace_back(tail);
    seen_.resize(seen_.size() + words_, 0);
    next_ = n + 1;
    return n;
  }

  // The name of the number (1 to `most`) and the tail of TailIndex.
  Look Mark(uint32_t number, size_t tail) {
    if (tail == kNoTail) return Look::kOther;
    uint64_t& word = seen_[tail * words_ + number / 64];
    const uint64_t bit = uint64_t{1} << (number % 64);
    if ((word & bit) != 0) return Look::kSeen;
    word |= bit;
    return Look::kNew;
  }

 private:
  static constexpr size_t kMostDigits = 9;  // 999999999 fits 32 bits
  static constexpr size_t kMostTails = 16;

  // The name's number when it is of the family (its tail from `at`), else 0.
  uint32_t Number(std::string_view name, bool fold, size_t& at) const {
    const size_t first = stem_.size();
    if (first == 0 || name.size() <= first) return 0;
    for (size_t i = 0; i < first; ++i) {
      char ch = name[i];
      if (fold && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch != stem_[i]) return 0;
    }
    if (name[first] < '1' || name[first] > '9') return 0;  // no number, or one led by a 0
    uint32_t number = 0;
    for (at = first; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
      if (at - first == kMostDigits) return 0;
      number = number * 10 + static_cast<uint32_t>(name[at] - '0');
    }
    return number <= most_ ? number : 0;
  }

  std::string stem_;
  uint32_t most_;
  size_t words_ = most_ / 64 + 1;  // of each tail's bitmap
  std::vector<std::string> tails_;
  std::vector<uint64_t> seen_;  // the tails' bitmaps, one after the other
  size_t next_ = 0;
};

// Names as Pascal compares them: without case (identifiers are ASCII; other bytes stay).
void FoldCase(std::string& key) {
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

// The numbered family's stem: the first cut's name without the digits at its end, when a number
// stands there; else none. Its numbers reach as far as the largest at the end of a cut's name,
// and no further than a few times the cuts (a bitmap of each tail is that long). `others`: the
// cuts not named by that stem and a number, whose names the table of names will hold (a guess
// for its size: a cut of another case is counted in too).
NumberedNames NumberedFamily(const std::vector<Cut>& cuts, bool fold, size_t& others) {
  std::string stem;
  uint32_t most = 0;
  others = 0;
  for (const Cut& c : cuts) {
    const std::string& n = c.name;
    size_t digits = n.size();
    while (digits > 0 && n[digits - 1] >= '0' && n[digits - 1] <= '9') --digits;
    const size_t length = n.size() - digits;
    if (length == 0 || length > 9 || n[digits] == '0') {
      ++others;
      continue;
    }
    if (stem.empty()) stem = n.substr(0, digits);
    if (!SameBytes(std::string_view(n).substr(0, digits), stem)) ++others;
    uint32_t number = 0;
    for (size_t i = digits; i < n.size(); ++i)
      number = number * 10 + static_cast<uint32_t>(n[i] - '0');
    most = std::max(most, number);
  }
  if (fold) FoldCase(stem);
  const uint64_t bound = 16 * static_cast<uint64_t>(cuts.size()) + 1024;
  return NumberedNames(stem, static_cast<uint32_t>(std::min<uint64_t>(most, bound)));
}

}  // namespace

std::optional<Refusal> CheckNames(const converters::Request& request, const std::string& PcxFile,
                                  const std::string& ProcName, const std::vector<Cut>& cuts) {
  const srcgen::Form form = request.form;
  const std::span<const std::string_view> suffixes =
      srcgen::DefinedSuffixes(form, srcgen::Variant::kPicture);
  // Each cut's names, as it stands (not copied), in each of its phases; then the table's.
  const int phases = request.phases == 1 ? 1 : 4;
  const size_t pieces = cuts.size() * static_cast<size_t>(phases);
  // The table of several pieces, or of one trimmed: its names checked as a piece's would be.
  std::vector<std::string> table;
  if ((pieces > 1 || request.trim) && !ProcName.empty())
    table = sprites::TableNames(form, ProcName);
  // Pascal compares names without case, C with it.
  const bool fold = form != srcgen::Form::kC;
  size_t others = 0;
  NumberedNames numbered = NumberedFamily(cuts, fold, others);
  // The names the table of names will hold, as far as can be told before: every name of the
  // other cuts, a compiled sprite's procedure of each piece, the table's. A grid's cells take
  // none of its room.
  const bool sprite = request.sprite != sprites::Kind::kNone;
  NameSet seen(others * static_cast<size_t>(phases) * suffixes.size() * (sprite ? 2 : 1) +
               (sprite ? pieces : 0) + table.size());
  using Look = NumberedNames::Look;
  const auto clash = [&PcxFile](std::string_view base, std::string_view suffix) {
    return Refusal::OfPieceNames(PcxFile,
                                 "two pieces define the name " + std::string(base).append(suffix));
  };
  std::string key;  // the name as the form compares it
  auto add = [&](std::string_view base, std::string_view suffix) -> std::optional<Refusal> {
    key.assign(base).append(suffix);
    if (fold) FoldCase(key);
    const Look look = numbered.Insert(key);
    if (look == Look::kNew || (look == Look::kOther && seen.Insert(key))) return std::nullopt;
    return clash(base, suffix);
  };
  // The suffixes' tails in the family, for a piece named by the stem and a number alone (a grid's
  // cell): its names are that number with each tail, none made or compared. A suffix that begins
  // with a digit would lengthen the number: its names take the whole way.
  std::vector<size_t> tails;
  for (const std::string_view suffix : suffixes) {
    std::string tail(suffix);
    if (fold) FoldCase(tail);
    const bool digit = !tail.empty() && tail[0] >= '0' && tail[0] <= '9';
    tails.push_back(digit ? NumberedNames::kNoTail : numbered.TailIndex(tail));
  }
  std::string phased;  // a cut's name with its phase
  for (const Cut& c : cuts) {
    for (int p = 0; p < phases; ++p) {
      if (phases > 1) phased.assign(c.name).append("Phase").append(std::to_string(p));
      const std::string& piece = phases > 1 ? phased : c.name;
      if (auto r = converters::CheckProcName(piece, form)) return r;
      const uint32_t number = numbered.BareNumber(piece, fold);
      for (size_t k = 0; k < suffixes.size(); ++k) {
        if (number != 0 && tails[k] != NumberedNames::kNoTail) {
          if (numbered.Mark(number, tails[k]) == Look::kSeen) return clash(piece, suffixes[k]);
          continue;
        }
        if (auto r = add(piece, suffixes[k])) return r;
      }
      if (request.sprite != sprites::Kind::kNone) {
        for (std::string& n : sprites::SpriteNames(form, request.sprite, piece)) {
          if (auto r = add(n, {})) return r;
        }
      }
    }
  }
  for (const std::string& n : table) {
    if (auto r = converters::CheckProcName(n, form)) return r;
    if (auto r = add(n, {})) return r;
  }
  return std::nullopt;
}

Checked<int> KeyFromRequest(const converters::Request& request, const std::string& PcxFile,
                            const converters::Picture& picture, int palette_count) {
  int key = request.key;
  if (key < 0 && picture.image != nullptr) key = picture.image->transparent_index;
  if (key >= palette_count) {
    return Refusal::OfPieces(PcxFile, "the key " + std::to_string(key) +
                                          " is beyond the palette, whose " +
                                          std::to_string(palette_count) + " colours are 0 to " +
                                          std::to_string(palette_count - 1));
  }
  if (request.sprite == sprites::Kind::kNone) return key;
  if (key < 0) {
    return Refusal::OfPieces(PcxFile,
                             "a sprite needs a transparent index: --key N (or a PNG whose tRNS "
                             "makes one index transparent)");
  }
  if (!sprites::FormTakes(request.form, request.sprite)) {
    return Refusal::OfPieces(PcxFile, "a compiled sprite is source code: --format const, asm or c");
  }
  return key;
}

void Converter::Start() const {
  platform::ResetInPlace(brakto::state);
}

platform::RestoreFn Converter::OutputAbandoner() const {
  return AbandonOutput;
}

// The pieces, given or asked (one rectangle), then their size, each within its form's limit, and
// their names; x1..y2 become the rectangle that holds them all.
void Converter::AnswerRest(const converters::Run& run, const converters::Picture& picture) const {
  BraktoState& s = brakto::state;
  converters::DialogueLine(run);
  std::vector<converters::PieceOption> picked;
  if (run.request.pick) {
    // The picture the check opened, which the load goes on from.
    picked = converters::PickPieces(run, picture, vgaunit::unit.BlockFile, s.PcxFile, s.ProcName);
    // The pick's answer as a build gives it, to be pasted into a Makefile.
    if (run.quiet) {
      platform::WriteStandardError(std::string(run.tool.name) + ": " +
                                   converters::RectangleOptions(picked) + "\n");
    }
  }
  if (picked.size() == 1 && !run.request.PiecesGiven()) {
    // One rectangle: the dialogue's four answers, as if typed.
    converters::AnswerRectangleWith(run, picture, picked.front().rect, s.x1, s.y1, s.x2, s.y2);
    s.cuts.push_back({s.ProcName, s.x1, s.y1, s.x2, s.y2, false});
  } else if (run.request.PiecesAnswered()) {
    converters::Request with = run.request;
    with.pieces.insert(with.pieces.end(), picked.begin(), picked.end());
    if (!picked.empty() && !run.quiet) {
      converters::DialogueLine(run,
                               "Picked.................: " + converters::RectangleOptions(picked));
    }
    Checked<std::vector<Cut>> cuts = CutsFromRequest(with, s.PcxFile, s.ProcName, picture);
    if (cuts.refused()) converters::Report(run, cuts.refusal());
    s.cuts = std::move(cuts.value());
  } else {
    converters::AnswerRectangle(run, picture, s.x1, s.y1, s.x2, s.y2);
    s.cuts.push_back({s.ProcName, s.x1, s.y1, s.x2, s.y2, false});
  }
  converters::DialogueLine(run);

  // Trimmed, the pieces' sizes are known once the picture is loaded (Pieces): their size and
  // limit are judged there.
  const bool trim = run.request.trim;
  s.PicSize = 0;
  for (const Cut& c : s.cuts) s.PicSize += SizeOf(c);
  if (!trim) {
    converters::DialogueLine(run,
                             "Picture size:..........: " + std::to_string(s.PicSize) + " bytes");
    converters::DialogueLine(run);
  }
  if (auto r = BeyondTheLargestOutput(s.PcxFile, static_cast<int64_t>(s.cuts.size()),
                                      trim ? 0 : s.PicSize)) {
    converters::Report(run, *r);
  }
  if (!trim) {
    if (auto r = BeyondTheLargestOutputAsWritten(run.request, s.PcxFile, s.cuts)) {
      converters::Report(run, *r);
    }
    Checked<std::vector<Cut>> limited = ApplySizeLimit(run.request, s.PcxFile, s.cuts);
    if (limited.refused()) converters::Report(run, limited.refusal());
    s.cuts = std::move(limited.value());
  }
  if (auto r = CheckNames(run.request, s.PcxFile, s.ProcName, s.cuts)) converters::Report(run, *r);
  int colours = 256;
  if (picture.image != nullptr) {
    colours = picture.image->palette.count;
  } else if (run.request.palette.set) {
    colours = run.source.onto.count;
  }
  Checked<int> key = KeyFromRequest(run.request, s.PcxFile, picture, colours);
  if (key.refused()) converters::Report(run, key.refusal());
  s.key = key.value();

  s.x1 = s.cuts.front().x1;
  s.y1 = s.cuts.front().y1;
  s.x2 = s.cuts.front().x2;
  s.y2 = s.cuts.front().y2;
  for (const Cut& c : s.cuts) {
    s.x1 = std::min(s.x1, c.x1);
    s.y1 = std::min(s.y1, c.y1);
    s.x2 = std::max(s.x2, c.x2);
    s.y2 = std::max(s.y2, c.y2);
  }
}

// The pieces' rows must have come from the picture's data, not from behind its end. A picture
// without a palette trailer is converted all the same: its pixels are right.
std::optional<Refusal> Converter::CheckLoad(const converters::Run& /*run*/,
                                            const vgaunit::LoadReport& load) const {
  const int16_t row = load.first_row_past_end;
  if (row < 0 || row > brakto::state.y2) return std::nullopt;
  return Refusal::OfPicture(brakto::state.PcxFile, "ends early, at row " + std::to_string(row));
}

namespace {

// --trim: the run's pieces trimmed to their drawing; their sizes known now, they are bounded and
// each kept within its form's limit, and the names of strips --split made are checked.
std::optional<Refusal> TrimToDrawing(const converters::Run& run, const converters::Pixels& pixels) {
  BraktoState& s = brakto::state;
  Checked<std::vector<Cut>> trimmed = TrimCuts(run.request, s.PcxFile, s.cuts, pixels, s.key);
  if (trimmed.refused()) return trimmed.refusal();
  int64_t bytes = 0;
  for (const Cut& c : trimmed.value()) bytes += c.blank ? 0 : SizeOf(c);
  const auto count = static_cast<int64_t>(trimmed.value().size());
  if (auto r = BeyondTheLargestOutput(s.PcxFile, count, bytes)) return r;
  if (auto r = BeyondTheLargestOutputAsWritten(run.request, s.PcxFile, trimmed.value())) return r;
  Checked<std::vector<Cut>> limited = ApplySizeLimit(run.request, s.PcxFile, trimmed.value());
  if (limited.refused()) return limited.refusal();
  const bool split = limited.value().size() != s.cuts.size();
  s.cuts = std::move(limited.value());
  s.PicSize = bytes;
  if (split) return CheckNames(run.request, s.PcxFile, s.ProcName, s.cuts);
  return std::nullopt;
}

}  // namespace

// Every piece with its size, checked on the pixels where they lie; grid cells of one colour left
// out with --skip-blank (with --trim, those of nothing but the background). The source makes each
// piece's values when the writer asks for them.
Checked<srcgen::PieceSource> Converter::Pieces(const converters::Run& run,
                                               const converters::Pixels& pixels) const {
  const palettes::Reserved& reserved = run.request.reserved;
  if (run.request.trim) {
    if (auto r = TrimToDrawing(run, pixels)) return *r;
  }
  const std::vector<Cut>& cuts = brakto::state.cuts;
  brakto::state.left_out.assign(cuts.size(), false);
  brakto::state.colours = platform::TheMachine().dac.table;
  brakto::state.table.clear();
  brakto::state.places.clear();
  // A game's own indices in a piece of an indexed picture (its indices kept as they stand):
  // refused at the first such pixel, row by row. Onto --palette the mapping keeps clear of them.
  const bool keep_reserved =
      reserved.Any() && !run.request.allow_reserved && !run.request.palette.set;
  auto written = std::make_shared<std::vector<uint32_t>>();  // the cuts written, in order
  written->reserve(cuts.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    const Cut& c = cuts[i];
    // Trimmed, a cell is blank when it holds nothing but the background; else of one colour.
    const bool left_out =
        run.request.trim ? c.blank : c.cell && run.request.skip_blank && OneColour(c, pixels);
    brakto::state.table.push_back({c.name, static_cast<int16_t>(Extent(c.x1, c.x2)),
                                   static_cast<int16_t>(Extent(c.y1, c.y2)), !left_out, c.dx,
                                   c.dy});
    if (left_out) {
      brakto::state.left_out[i] = true;
      continue;
    }
    if (keep_reserved) {
      if (const auto at = FirstReserved(c, pixels, reserved)) {
        return Refusal::OfPieces(
            brakto::state.PcxFile,
            "pixel (" + std::to_string(at->first) + ", " + std::to_string(at->second) +
                ") is index " + std::to_string(pixels.Row(at->second)[at->first]) +
                ", which --reserve keeps for the game (--allow-reserved lets it through)");
      }
    }
    written->push_back(static_cast<uint32_t>(i));
    if (run.request.trim) {
      brakto::state.places.push_back("+" + std::to_string(c.dx) + "+" + std::to_string(c.dy));
    }
  }
  const srcgen::PieceSource pieces(written->size(),
                                   [written, pixels](size_t index, srcgen::Piece& into) {
                                     const Cut& c = brakto::state.cuts[(*written)[index]];
                                     into.name = c.name;
                                     into.width = static_cast<int16_t>(Extent(c.x1, c.x2));
                                     into.height = static_cast<int16_t>(Extent(c.y1, c.y2));
                                     into.count = 0;
                                     ValuesOf(c, pixels, into.values);
                                   });
  if (pieces.empty()) {
    return Refusal::OfPieces(brakto::state.PcxFile,
                             run.request.trim
                                 ? "every cell of the grid holds nothing but its background: no "
                                   "piece is left"
                                 : "every cell of the grid is of one colour: no piece is left");
  }
  // A sprite's runs, or a piece in four phases, may be larger than the piece: each block of the
  // asm form stays within Pascal's statement limit.
  const converters::Request& request = run.request;
  const bool encoded = request.sprite != sprites::Kind::kNone || request.phases != 1;
  if (request.form == srcgen::Form::kAsm && encoded && request.sprite != sprites::Kind::kCompiled) {
    const auto key = static_cast<uint8_t>(std::max(brakto::state.key, 0));
    const srcgen::PieceSource phased = request.phases == 4 ? sprites::Phases(pieces, key) : pieces;
    const srcgen::PieceSource blocks = sprites::Blocks(phased, request.sprite, key, request.planar);
    srcgen::Piece block;
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks.Make(i, block);
      if (block.values.size() <= MaxSize) continue;
      return Refusal::OfSize(brakto::state.PcxFile,
                             "the piece " + block.name + " is " +
                                 std::to_string(block.values.size()) +
                                 " bytes as written; Pascal allows statements of at most 24000 "
                                 "bytes; --format const, c or bin takes it whole");
    }
  }
  return pieces;
}

namespace {

// A colour table entry at 8 bits a channel, as the VGA shows its 6 bits.
uint8_t Eight(uint8_t six) {
  return static_cast<uint8_t>((six << 2) | (six >> 4));
}

}  // namespace

void Converter::AfterWrite(const converters::Run& run, const converters::Pixels& pixels) const {
  const std::string& name = run.request.preview;
  if (name.empty()) return;
  const auto& table = brakto::state.colours;
  const auto width = static_cast<size_t>(pixels.width);
  const auto height = static_cast<size_t>(pixels.height);
  // 0: no piece, 1: a piece written, 2: a cell left out; 3 and 4 their outlines.
  std::vector<uint8_t> kind(width * height, 0);
  const std::vector<Cut>& cuts = brakto::state.cuts;
  for (size_t i = 0; i < cuts.size(); ++i) {
    const Cut& c = cuts[i];
    const bool out = i < brakto::state.left_out.size() && brakto::state.left_out[i];
    for (int32_t y = c.y1; y <= c.y2 && y < pixels.height; ++y) {
      for (int32_t x = c.x1; x <= c.x2 && x < pixels.width; ++x) {
        const bool edge = x == c.x1 || x == c.x2 || y == c.y1 || y == c.y2;
        const auto at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
        const uint8_t k = static_cast<uint8_t>((out ? 2 : 1) + (edge ? 2 : 0));
        // A piece written wins over a cell left out, an outline over the inside.
        if (k > kind[at] || (kind[at] == 2 && k == 1)) kind[at] = k;
      }
    }
  }
  std::vector<uint8_t> rgb(width * height * 3);
  const int key = brakto::state.key;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels.Row(static_cast<int32_t>(y));
    for (size_t x = 0; x < width; ++x) {
      const platform::Rgb6 colour = table[row[x]];
      uint8_t r = Eight(colour.r);
      uint8_t g = Eight(colour.g);
      uint8_t b = Eight(colour.b);
      uint8_t k = kind[y * width + x];
      // What the key makes transparent inside a piece written: the grey squares of 4 x 4 pixels
      // that paint programs show behind a transparent pixel.
      if (k == 1 && key >= 0 && row[x] == key) k = 5;
      switch (k) {
        case 0:
          r = static_cast<uint8_t>(r / 4);
          g = static_cast<uint8_t>(g / 4);
          b = static_cast<uint8_t>(b / 4);
          break;
        case 2:
          r = static_cast<uint8_t>(128 + r / 4);
          g = static_cast<uint8_t>(g / 4);
          b = static_cast<uint8_t>(b / 4);
          break;
        case 3:
          r = 0, g = 255, b = 0;
          break;
        case 4:
          r = 255, g = 0, b = 0;
          break;
        case 5:
          r = g = b = ((x / 4 + y / 4) % 2 == 0) ? 204 : 153;
          break;
        default:
          break;
      }
      uint8_t* to = &rgb[(y * width + x) * 3];
      to[0] = r;
      to[1] = g;
      to[2] = b;
    }
  }
  std::string error;
  const std::string png = pictures::EncodeRgbPng(rgb, static_cast<uint32_t>(width),
                                                 static_cast<uint32_t>(height), error);
  if (png.empty())
    converters::Report(run, converters::Refusal::OfPreview(name, "cannot be made: " + error));
  if (const auto failed = converters::WriteWholeFile(name, png)) {
    converters::Report(run, converters::Refusal::OfPreview(name, *failed));
  }
}

std::string Converter::PlaceOf(size_t index) const {
  const std::vector<std::string>& places = brakto::state.places;
  return index < places.size() ? places[index] : std::string();
}

namespace {

// The bin form's table, a file of its own, complete before the bin file takes its name. A function
// of its own: its emitter holds the text buffer (32 KiB), which would otherwise lie in the frame
// of every write, and every call below it on stack pages of its own.
[[gnu::noinline]] void WriteOwnTable(const converters::Run& run, std::string_view name,
                                     const srcgen::PieceSource& pieces,
                                     const sprites::Extras& extras) {
  const std::string& file = run.request.table.value;
  const bool c = file.size() >= 2 && file.compare(file.size() - 2, 2, ".h") == 0;
  srcgen::Emitter table;
  if (!table.T.Create(file)) converters::FailOutput(run, table, file);
  sprites::WriteBinTable(table, c, name, pieces, extras);
  if (platform::IoLatched() || !table.T.Close()) converters::FailOutput(run, table, file);
}

}  // namespace

// The pieces as the sprite kind asks, and the table of them where there are several.
void Converter::Write(const converters::Run& run, srcgen::Emitter& e,
                      const srcgen::PieceSource& pieces) const {
  const BraktoState& s = brakto::state;
  sprites::Extras extras;
  extras.kind = run.request.sprite;
  extras.key = static_cast<uint8_t>(std::max(s.key, 0));
  extras.planar = run.request.planar;
  extras.trimmed = run.request.trim;
  const std::string_view name = s.ProcName.empty() ? std::string_view("Data") : s.ProcName;
  const bool phased = run.request.phases == 4;
  const srcgen::PieceSource written = phased ? sprites::Phases(pieces, extras.key) : pieces;
  // The table's entries, four a piece in phases; the one list of them, handed on. Trimmed, one
  // piece has its table too: where it stands in the picture.
  std::vector<sprites::Entry> entries = phased ? sprites::PhaseEntries(s.table) : s.table;
  const bool own_table = run.request.table.set && !run.request.check;
  if (((entries.size() > 1 || run.request.trim) && !s.ProcName.empty()) || own_table) {
    extras.table = std::move(entries);
  }
  // --check writes nothing: the table's file is not written (nor compared) then.
  if (own_table) WriteOwnTable(run, name, written, extras);
  sprites::WriteFile(e, run.request.form, srcgen::Variant::kPicture, s.PcxFile, name, written,
                     extras);
}

}  // namespace brakto
