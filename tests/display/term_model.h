// A small model of a 24-bit colour terminal, enough of it to see what the terminal screen draws:
// cursor moves, colours, clearing, the alternate screen (with the cursor saved and put back) and
// the cursor's visibility, and what xterm's terminfo entry sends besides (the title saved and put
// back, the ASCII character set, the cursor's blinking). Sequences it does not know are counted, so
// a test can say that nothing else was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/terminal_caps.h"

namespace testsupport {

// The picture screen's sequences as ncurses' terminfo gives them for xterm-256color, the terminal
// the end-to-end tests set.
const platform::TerminalSequences& XtermSequences();

struct ModelCell {
  std::string glyph;                 // empty: nothing drawn there since the last clear
  std::optional<platform::Rgb8> fg;  // empty: the terminal's default colour
  std::optional<platform::Rgb8> bg;
};

class TermModel {
 public:
  TermModel(int cols, int rows);
  void Feed(std::string_view bytes);

  const ModelCell& At(int col, int row) const;  // 0-based, on the screen in use
  // The colours a cell shows as its upper and lower half: an upper half block shows the
  // foreground above the background.
  std::optional<platform::Rgb8> Upper(int col, int row) const;
  std::optional<platform::Rgb8> Lower(int col, int row) const;

  bool alternate() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  int unknown() const { return unknown_; }  // sequences or bytes the model does not know
  int cursor_moves() const { return cursor_moves_; }

 private:
  void Csi(std::string_view params, char final);
  void Sgr(std::string_view params);
  void Put(std::string glyph);
  std::vector<ModelCell>& Cells() { return alternate_ ? alt_ : normal_; }
  const std::vector<ModelCell>& Cells() const { return alternate_ ? alt_ : normal_; }

  int cols_;
  int rows_;
  std::vector<ModelCell> normal_;
  std::vector<ModelCell> alt_;
  bool alternate_ = false;
  bool cursor_visible_ = true;
  int col_ = 0;
  int row_ = 0;
  int saved_col_ = 0;  // the normal screen's cursor while the alternate screen is in use
  int saved_row_ = 0;
  std::optional<platform::Rgb8> fg_;
  std::optional<platform::Rgb8> bg_;
  int unknown_ = 0;
  int cursor_moves_ = 0;
};

}  // namespace testsupport
