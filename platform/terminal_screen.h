// Mode 13h on a colour terminal: the alternate screen, drawn with the upper half block character in
// 24-bit colour (foreground = upper pixel, background = lower pixel), so a cell shows two square
// pixels of a terminal whose cells are about twice as tall as wide. The 320 x 200 picture is
// scaled down to fit the terminal and kept at the 4:3 aspect of a VGA monitor, each half cell the
// average of the source pixels it covers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/display_frame.h"
#include "platform/machine.h"
#include "platform/pick_overlay.h"
#include "platform/terminal_caps.h"

namespace platform {

// The sequences of a terminal that speaks ANSI (xterm's), for a screen made without its
// terminal's own. Entering: alternate screen, cursor hidden, colours reset, screen cleared.
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// Leaving: colours reset, cursor shown, normal screen back as it was before the picture. Written
// on every way out, mode 3 included: the normal screen is never cleared.
inline constexpr std::string_view kTerminalLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Colours reset and the (alternate) screen cleared, before a picture of a new size.
inline constexpr std::string_view kTerminalClear = "\x1b[0m\x1b[2J";

// Those three as one set.
TerminalSequences AnsiSequences();

struct TermSize {
  int cols = 80;
  int rows = 24;
  friend bool operator==(const TermSize&, const TermSize&) = default;
};

struct CellColours {
  Rgb8 upper;
  Rgb8 lower;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

// The picture as terminal cells: `cols` x `rows` cells, row after row, standing at the 0-based
// terminal position `left`, `top` (centred).
struct CellGrid {
  int cols = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
  std::vector<CellColours> cells;
  friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

// The picture's size in cells on a terminal of `size`: as large as fits, at 4:3, never wider than
// the 320 source columns.
TermSize PictureCells(TermSize size);

// Scales a 320 x 200 frame (64000 colour indices) through the colour table to the cells that fit
// a terminal of `size`.
CellGrid ScaleToCells(const uint8_t* pixels, const std::array<Rgb6, 256>& palette, TermSize size);

// The escapes that draw `grid`: a cursor move at the start of each row, a colour change only where
// the colour changes, a colour reset at the end. With `previous` (the grid on show, same size and
// place), only the rows that differ are drawn; an empty string when none does.
std::string EncodeCells(const CellGrid& grid, const CellGrid* previous = nullptr);

// The overlay of a pick over the cells of `grid` (which shows the 320 x 200 screen): every half
// cell that holds a pixel of a frame's edge takes the frame's colour over its own, the cursor's
// half cell the picking frame's.
void OverlayCells(CellGrid& grid, const PickOverlay& overlay);

// The status line of a pick on the terminal's row `row` (1-based), cut to `cols` columns, the rest
// of the row cleared.
std::string StatusLine(std::string_view status, int row, int cols);

// A whole frame as escapes: ScaleToCells then EncodeCells.
std::string RenderFrame(const uint8_t* pixels, const std::array<Rgb6, 256>& palette, TermSize size);

// The terminal display. Writes to `fd` (the controlling terminal), one write a frame, entering,
// leaving and clearing with `sequences` (the terminal's own, from terminfo; the ANSI ones when
// none are given); asks `size_of` for the terminal's size at every frame it draws (the default
// asks the terminal).
class TerminalScreen : public PictureDisplay {
 public:
  explicit TerminalScreen(int fd, std::function<TermSize(int fd)> size_of = {},
                          TerminalSequences sequences = AnsiSequences());
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void OnModeSet(uint8_t mode) override;
  void Refresh() override;
  // While a pick shows: the picture drawn one row shorter, the overlay over it and its status on
  // the last row.
  void SetOverlay(const PickOverlay* overlay) override;
  // Gives the terminal back (normal screen, cursor, colours) if the picture is up.
  void Leave();

 protected:
  void ShowPending() override;
  bool ShownAt(uint64_t& at) const override;

 private:
  void Present(TermSize size);
  void Put(std::string_view bytes);

  int fd_;
  std::function<TermSize(int fd)> size_of_;
  TerminalSequences sequences_;
  bool showing_ = false;
  bool broken_ = false;  // a write failed: the terminal has gone, nothing more is drawn
  TermSize size_{0, 0};  // the size the picture was last drawn for
  CellGrid grid_;
  ShownFrame shown_;
  std::optional<PickOverlay> overlay_;
  bool overlay_changed_ = false;
  std::string status_shown_;  // the status line on show; empty: none drawn since the last clear
};

// The terminal's size by TIOCGWINSZ, 80 x 24 when it does not say.
TermSize AskTerminalSize(int fd);

// For a signal that ends the process: gives back the terminal of the screen that is showing, with
// one write(2). Async-signal-safe.
void LeaveTerminalFromSignal();

// Around a stop by job control, async-signal-safe: the picture screen is left for the stop, and
// entered again once the run continues; the next refresh then draws the picture whole.
void SuspendTerminalFromSignal();
void ResumeTerminalFromSignal();

}  // namespace platform
