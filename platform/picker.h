// Choosing rectangles on a picture by eye: the state of a pick as values, with no display and no
// input of its own. The window and the terminal feed it what the person does (keys, the mouse in
// screen pixels) and draw what it holds (the frames, the cursor, the status line); the converters
// take the rectangles it ends with.
//
// The keys: the arrows move the cursor by one pixel, with Shift by 8; digits typed first are a
// count (5 7 Right moves 57 pixels, 5 Shift+Right 40). Space sets the first corner at the cursor,
// and from then on the rectangle runs from it to the cursor; Enter sets the second corner at the
// cursor and accepts. `+` (or `a`) adds the rectangle to those picked and starts the next one.
// Esc cancels. Page Up and Page Down move by a screen's height, Home and End to the sheet's first
// and last column. The mouse: a press sets the first corner, a drag moves the second, the release
// sets it, Enter accepts; the wheel scrolls (with Shift, or tilted, sideways).
//
// The sheet may be larger than the screen: the view is the part of it on the screen, scrolled so
// that the cursor stays on it; every coordinate given back is the sheet's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A rectangle of pixels, corners inclusive, x1 <= x2 and y1 <= y2.
struct PickBox {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  friend bool operator==(const PickBox&, const PickBox&) = default;
};

// The box from one corner to the other, in whichever order they were set.
PickBox BoxBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by);

enum class PickKey : uint8_t {
  kLeft,
  kRight,
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kCorner,  // Space: the first corner
  kAdd,     // + or a: the rectangle added, the next one begun
  kEnter,   // the second corner, and accept
  kEscape,  // cancel
};

// One thing the person did, as a display reports it. Mouse positions are in screen pixels (0..319,
// 0..199 of the view), already mapped back from the window's scale.
struct PickInput {
  enum class Kind : uint8_t { kKey, kDigit, kPress, kDrag, kRelease, kWheel };
  Kind kind = Kind::kKey;
  PickKey key = PickKey::kEnter;  // kKey
  bool fast = false;              // kKey: with Shift (arrows by 8); kWheel: sideways
  int32_t x = 0;                  // kDigit: the digit; mouse: the screen pixel; kWheel: notches
  int32_t y = 0;                  // (x right, y down)

  // A key, with Shift or without.
  static PickInput Key(PickKey key, bool fast = false) {
    PickInput input;
    input.kind = Kind::kKey;
    input.key = key;
    input.fast = fast;
    return input;
  }
};

// Screen pixel of window position `at` on a window `extent` pixels wide (or tall) showing
// `screen` pixels: the pixel the window draws there (the window shows pixel at * screen / extent),
// clamped to the screen.
int32_t WindowToScreen(int32_t at, int32_t extent, int32_t screen);

// The window columns (or rows) that show screen pixel `pixel`: from `first` to `last`, on a window
// `extent` wide showing `screen` pixels. Empty (last < first) when none does, on a window smaller
// than the screen.
void ScreenToWindow(int32_t pixel, int32_t extent, int32_t screen, int32_t& first, int32_t& last);

class Picker {
 public:
  enum class Phase : uint8_t {
    kNoCorner,   // nothing set: the cursor moves
    kDragging,   // the first corner set; the second follows the cursor (or the mouse)
    kReleased,   // both set by the mouse: Enter accepts, Space or a press begins anew
    kAccepted,   // ended: `picked` holds the rectangles
    kCancelled,  // ended by Esc: nothing picked
  };

  // A sheet of `width` x `height` pixels (at least 1 x 1) seen through a screen of `view_width` x
  // `view_height`; the cursor starts at the top-left pixel.
  Picker(int32_t width, int32_t height, int32_t view_width = 320, int32_t view_height = 200);

  void Take(const PickInput& input);

  Phase phase() const { return phase_; }
  bool ended() const { return phase_ == Phase::kAccepted || phase_ == Phase::kCancelled; }
  // The rectangles picked so far (each added one, and at the end the accepted one).
  const std::vector<PickBox>& picked() const { return picked_; }
  // The rectangle being picked: from the first corner to the second (or the cursor); false when
  // no corner is set.
  bool Current(PickBox& box) const;
  int32_t cursor_x() const { return cursor_x_; }
  int32_t cursor_y() const { return cursor_y_; }
  // The sheet's pixel at the screen's top-left.
  int32_t view_x() const { return view_x_; }
  int32_t view_y() const { return view_y_; }
  // "57,50" with no corner set; "57,50-262,103 206x54" with one. A count being typed follows it.
  std::string Status() const;

 private:
  void Key(PickKey key, bool fast);
  void MoveCursor(int64_t dx, int64_t dy);
  void PointAt(int32_t sx, int32_t sy);
  void Scroll(int64_t dx, int64_t dy);
  void FollowCursor();

  int32_t width_;
  int32_t height_;
  int32_t view_width_;
  int32_t view_height_;
  int32_t cursor_x_ = 0;
  int32_t cursor_y_ = 0;
  int32_t anchor_x_ = 0;
  int32_t anchor_y_ = 0;
  int32_t second_x_ = 0;  // kReleased: where the mouse let go
  int32_t second_y_ = 0;
  int32_t view_x_ = 0;
  int32_t view_y_ = 0;
  int32_t pointer_x_ = -1;  // the mouse's last screen pixel while its button is down; -1: up
  int32_t pointer_y_ = -1;
  int64_t count_ = 0;  // the count typed; 0: none
  Phase phase_ = Phase::kNoCorner;
  std::vector<PickBox> picked_;
};

// The bytes a terminal sends for keys, made into what the picker takes: the arrows (CSI and SS3,
// with Shift as xterm reports it, modifier 2), Page Up/Down, Home, End, Space, Enter (CR or LF),
// Esc, digits, `+` and `a`. Other bytes and sequences are passed over. An Esc is only known to
// stand alone once no more bytes follow it: `Feed` keeps it until `EndOfBurst`.
class PickKeyReader {
 public:
  void Feed(std::string_view bytes);
  // Nothing more came soon after the last bytes: an Esc held is the Esc key.
  void EndOfBurst();
  // Whether an Esc or the start of a sequence is held for more bytes.
  bool Holding() const { return !held_.empty(); }
  bool Take(PickInput& input);

 private:
  void Parse(bool burst_ended);
  std::string held_;
  std::vector<PickInput> ready_;
  size_t next_ = 0;
};

}  // namespace platform
