/*
 * Plays a terminal's output into two grids of cells, the normal and the alternate screen. Feed
 * splits the bytes into characters, which Put stores at the cursor with the current colours, and
 * escape sequences, which Csi carries out, handing colour changes to Sgr. Cells picks the grid in
 * use, so drawing, clearing and At follow the switch between screens. The current colours are
 * shared by both grids. What is not understood adds to unknown_ instead of raising an error.
 */
#include "tests/display/term_model.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

const platform::TerminalSequences& XtermSequences() {
  static const platform::TerminalSequences kSequences =
      platform::LookUpTerminal("xterm-256color").sequences;
  return kSequences;
}

namespace {

// An empty number counts as 0, so "5;;7" gives 5, 0, 7 and an empty string gives a single 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  std::string cur;
  for (char c : params) {
    if (c == ';') {
      out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
  return out;
}

}  // namespace

// alt_ takes its size from normal_, which must therefore stay declared before it in the class.
TermModel::TermModel(int cols, int rows)
    : cols_(cols), rows_(rows), normal_(static_cast<size_t>(cols) * rows), alt_(normal_.size()) {}

const ModelCell& TermModel::At(int col, int row) const {
  return Cells()[static_cast<size_t>(row) * cols_ + col];
}

std::optional<platform::Rgb8> TermModel::Upper(int col, int row) const {
  const ModelCell& cell = At(col, row);
  return cell.glyph == "\u2580" ? cell.fg : cell.bg;
}

std::optional<platform::Rgb8> TermModel::Lower(int col, int row) const {
  return At(col, row).bg;
}

// Nothing is kept between calls for a sequence cut short: it counts as unknown, and the next call
// would take its rest as text. Callers have to pass whole sequences.
void TermModel::Feed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
        if (j >= bytes.size()) {
          ++unknown_;
          return;
        }
        Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (bytes.substr(i + 1, 2) == "(B") {
        i += 3;  // the ASCII character set, which the model always has
      } else {
        ++unknown_;
        ++i;
      }
    } else if (c == '\r') {
      col_ = 0;
      ++i;
    } else if (c == '\n') {
      // No scrolling: on the last row a line feed leaves cursor and cells as they are.
      if (row_ < rows_ - 1) ++row_;
      ++i;
    } else if (c >= 0x20 && c < 0x7f) {
      Put(std::string(1, static_cast<char>(c)));
      ++i;
    } else if (c >= 0xc0) {
      // The lead byte gives the length: the upper half block, e2 96 80, is 3 bytes but one cell.
      const size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      Put(std::string(bytes.substr(i, len)));
      i += len;
    } else {
      ++unknown_;
      ++i;
    }
  }
}

void TermModel::Put(std::string glyph) {
  if (col_ >= cols_) {  // the pending wrap of a full line
    col_ = 0;
    if (row_ < rows_ - 1) ++row_;
  }
  ModelCell& cell = Cells()[static_cast<size_t>(row_) * cols_ + col_];
  cell.glyph = std::move(glyph);
  cell.fg = fg_;
  cell.bg = bg_;
  ++col_;
}

void TermModel::Csi(std::string_view params, char final) {
  if (!params.empty() && params[0] == '?') {
    // As terminals do: the cursor is saved on entering the alternate screen and put back on
    // leaving it, so text written afterwards continues where the normal screen left off.
    if (params == "?1049" && final == 'h') {
      // A second enter without a leave must not overwrite the saved cursor of the normal screen.
      if (!alternate_) {
        saved_col_ = col_;
        saved_row_ = row_;
      }
      alternate_ = true;
      alt_.assign(alt_.size(), ModelCell{});
    } else if (params == "?1049" && final == 'l') {
      if (alternate_) {
        col_ = saved_col_;
        row_ = saved_row_;
      }
      alternate_ = false;
    } else if (params == "?25" && final == 'l') {
      cursor_visible_ = false;
    } else if (params == "?25" && final == 'h') {
      cursor_visible_ = true;
    } else if (params == "?12" && (final == 'l' || final == 'h')) {
      // The cursor's blinking: nothing to see in the model.
    } else {
      ++unknown_;
    }
    return;
  }
  if (final == 'H') {
    const std::vector<int> n = Numbers(params);
    // Positions are 1-based, and 0 or a missing number means 1: "12;40" is row 11, column 39 here,
    // and an empty string is the top left corner.
    row_ = std::max(1, n.size() > 0 ? n[0] : 1) - 1;
    col_ = std::max(1, n.size() > 1 ? n[1] : 1) - 1;
    if (row_ >= rows_ || col_ >= cols_) ++unknown_;  // a move off the screen
    row_ = std::min(row_, rows_ - 1);
    col_ = std::min(col_, cols_ - 1);
    ++cursor_moves_;
  } else if (final == 'J' && params == "2") {
    Cells().assign(Cells().size(), ModelCell{});
  } else if (final == 'm') {
    Sgr(params);
  } else if (final == 't' && (params == "22;0;0" || params == "23;0;0")) {
    // The window title saved and put back around the alternate screen: nothing on the screen.
  } else {
    ++unknown_;
  }
}

void TermModel::Sgr(std::string_view params) {
  const std::vector<int> n = Numbers(params);
  for (size_t i = 0; i < n.size(); ++i) {
    // A bare "m" has no numbers, which Numbers gives as a single 0, so it resets too.
    if (n[i] == 0) {
      fg_.reset();
      bg_.reset();
    } else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
      const platform::Rgb8 c{static_cast<uint8_t>(n[i + 2]), static_cast<uint8_t>(n[i + 3]),
                             static_cast<uint8_t>(n[i + 4])};
      (n[i] == 38 ? fg_ : bg_) = c;
      // With "48;2;10;20;30" this skips to the 30, and the loop's own step goes past it, so that
      // the parts of the colour are not read as codes.
      i += 4;
    } else if (n[i] == 39) {
      fg_.reset();
    } else if (n[i] == 49) {
      bg_.reset();
    } else {
      ++unknown_;
    }
  }
}

}  // namespace testsupport
