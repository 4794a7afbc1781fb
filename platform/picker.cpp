/*
 * Keeps a pick as plain values changed by one input at a time, and turns a terminal's key bytes
 * into such inputs. Keys move the cursor by relative steps and pull the view after it, while the
 * mouse names a screen pixel that is added to the view's corner. Cursor, corners and boxes are in
 * sheet pixels, and the phase decides which of them form the current rectangle. Bytes go from Feed
 * through Parse into a queue that Take empties; an Esc that ends the bytes comes out only after
 * EndOfBurst.
 */
#include "platform/picker.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int64_t kFastStep = 8;    // Shift with an arrow
constexpr int64_t kWheelStep = 16;  // pixels a notch of the wheel scrolls
constexpr int64_t kLargestCount = 99999;
constexpr char kEsc = 27;

// Takes 64 bits so that a position plus a large step cannot overflow before it is limited. A `hi`
// below `lo` yields `lo`: a sheet 100 wide in a view of 320 gives the limit -220, and the view
// stays at 0.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, std::max(lo, hi)));
}

}  // namespace

PickBox BoxBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

int32_t WindowToScreen(int32_t at, int32_t extent, int32_t screen) {
  if (extent <= 0 || screen <= 0) return 0;
  return Clamp(static_cast<int64_t>(std::max(at, 0)) * screen / extent, 0, screen - 1);
}

// Both ends are rounded up, the inverse of the rounding down in WindowToScreen. With 320 pixels on
// a window 500 wide, pixel 1 gets first = 819 / 320 = 2 and last = 1319 / 320 - 1 = 3. On a window
// 160 wide it gets 1 and 0, which is empty.
void ScreenToWindow(int32_t pixel, int32_t extent, int32_t screen, int32_t& first, int32_t& last) {
  const int64_t e = extent;
  const int64_t s = std::max(screen, 1);
  first = static_cast<int32_t>((pixel * e + s - 1) / s);
  last = static_cast<int32_t>(((pixel + 1) * e + s - 1) / s - 1);
}

Picker::Picker(int32_t width, int32_t height, int32_t view_width, int32_t view_height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      view_width_(std::max(view_width, 1)),
      view_height_(std::max(view_height, 1)) {}

void Picker::Take(const PickInput& input) {
  if (ended()) return;
  using Kind = PickInput::Kind;
  switch (input.kind) {
    case Kind::kDigit:
      // Returns without reaching the reset below, so digits add up: 5 then 7 gives 57. The cap
      // keeps endless typing from overflowing the count.
      count_ = std::min<int64_t>(count_ * 10 + std::clamp(input.x, 0, 9), kLargestCount);
      return;
    case Kind::kKey:
      Key(input.key, input.fast);
      break;
    case Kind::kPress:
      // The cursor must be placed first, since the anchor is copied from it. The pointer is kept
      // in screen pixels, so that a scroll during the drag can map it again.
      PointAt(input.x, input.y);
      anchor_x_ = cursor_x_;
      anchor_y_ = cursor_y_;
      pointer_x_ = input.x;
      pointer_y_ = input.y;
      phase_ = Phase::kDragging;
      break;
    case Kind::kDrag:
      if (pointer_x_ < 0) return;  // no press of ours began it
      PointAt(input.x, input.y);
      pointer_x_ = input.x;
      pointer_y_ = input.y;
      break;
    case Kind::kRelease:
      if (pointer_x_ < 0) return;
      PointAt(input.x, input.y);
      pointer_x_ = -1;
      pointer_y_ = -1;
      // The second corner is stored apart from the cursor, so arrow keys after the release move
      // the cursor without changing the rectangle.
      second_x_ = cursor_x_;
      second_y_ = cursor_y_;
      phase_ = Phase::kReleased;
      break;
    case Kind::kWheel:
      if (input.fast) {
        Scroll(input.y * kWheelStep, input.x * kWheelStep);
      } else {
        Scroll(input.x * kWheelStep, input.y * kWheelStep);
      }
      // A drag goes on over the pixel that is now under the pointer.
      if (pointer_x_ >= 0) PointAt(pointer_x_, pointer_y_);
      break;
  }
  // Whatever gets here uses up the count, even an input that had no use for it.
  count_ = 0;
}

void Picker::Key(PickKey key, bool fast) {
  const int64_t times = count_ > 0 ? count_ : 1;
  const int64_t step = (fast ? kFastStep : 1) * times;
  switch (key) {
    case PickKey::kLeft:
      MoveCursor(-step, 0);
      break;
    case PickKey::kRight:
      MoveCursor(step, 0);
      break;
    case PickKey::kUp:
      MoveCursor(0, -step);
      break;
    case PickKey::kDown:
      MoveCursor(0, step);
      break;
    case PickKey::kPageUp:
      MoveCursor(0, -times * view_height_);
      break;
    case PickKey::kPageDown:
      MoveCursor(0, times * view_height_);
      break;
    case PickKey::kHome:
      // Home and End are expressed as relative moves so that MoveCursor also brings the view
      // along; a typed count has no effect on them.
      MoveCursor(-static_cast<int64_t>(cursor_x_), 0);
      break;
    case PickKey::kEnd:
      MoveCursor(static_cast<int64_t>(width_) - 1 - cursor_x_, 0);
      break;
    case PickKey::kCorner:
      // With a rectangle already begun or released, this drops it and starts anew from the cursor.
      anchor_x_ = cursor_x_;
      anchor_y_ = cursor_y_;
      phase_ = Phase::kDragging;
      break;
    case PickKey::kAdd: {
      PickBox box;
      if (Current(box)) {
        picked_.push_back(box);
        phase_ = Phase::kNoCorner;
      }
      break;
    }
    case PickKey::kEnter: {
      PickBox box;
      // An open rectangle is added before accepting; without one, those added earlier are enough.
      // With neither, the pick goes on.
      if (Current(box)) {
        picked_.push_back(box);
      } else if (picked_.empty()) {
        break;  // nothing to accept yet
      }
      phase_ = Phase::kAccepted;
      break;
    }
    case PickKey::kEscape:
      picked_.clear();
      phase_ = Phase::kCancelled;
      break;
  }
}

void Picker::MoveCursor(int64_t dx, int64_t dy) {
  cursor_x_ = Clamp(cursor_x_ + dx, 0, width_ - 1);
  cursor_y_ = Clamp(cursor_y_ + dy, 0, height_ - 1);
  FollowCursor();
}

// The view is left alone, because the chosen pixel is already on it. Beyond a small sheet the
// cursor stops at the edge: on a sheet 100 wide, a press at 250 gives column 99.
void Picker::PointAt(int32_t sx, int32_t sy) {
  cursor_x_ = Clamp(static_cast<int64_t>(view_x_) + Clamp(sx, 0, view_width_ - 1), 0, width_ - 1);
  cursor_y_ = Clamp(static_cast<int64_t>(view_y_) + Clamp(sy, 0, view_height_ - 1), 0, height_ - 1);
}

// Only the view moves. The wheel can leave the cursor outside it until a key move calls
// FollowCursor.
void Picker::Scroll(int64_t dx, int64_t dy) {
  view_x_ = Clamp(view_x_ + dx, 0, width_ - view_width_);
  view_y_ = Clamp(view_y_ + dy, 0, height_ - view_height_);
}

// Scrolls by the least that shows the cursor: in a view 320 wide at 0, a cursor at column 320
// moves the view to 1.
void Picker::FollowCursor() {
  if (cursor_x_ < view_x_) view_x_ = cursor_x_;
  if (cursor_x_ >= view_x_ + view_width_) view_x_ = cursor_x_ - view_width_ + 1;
  if (cursor_y_ < view_y_) view_y_ = cursor_y_;
  if (cursor_y_ >= view_y_ + view_height_) view_y_ = cursor_y_ - view_height_ + 1;
  Scroll(0, 0);  // within the sheet
}

// `box` is written only when the result is true. An ended pick has no current rectangle, as the
// accepted one is in `picked_`.
bool Picker::Current(PickBox& box) const {
  switch (phase_) {
    case Phase::kDragging:
      box = BoxBetween(anchor_x_, anchor_y_, cursor_x_, cursor_y_);
      return true;
    case Phase::kReleased:
      box = BoxBetween(anchor_x_, anchor_y_, second_x_, second_y_);
      return true;
    default:
      return false;
  }
}

std::string Picker::Status() const {
  std::string text;
  PickBox box;
  if (Current(box)) {
    text = std::to_string(box.x1) + "," + std::to_string(box.y1) + "-" + std::to_string(box.x2) +
           "," + std::to_string(box.y2) + " " + std::to_string(box.x2 - box.x1 + 1) + "x" +
           std::to_string(box.y2 - box.y1 + 1);
  } else {
    text = std::to_string(cursor_x_) + "," + std::to_string(cursor_y_);
  }
  if (count_ > 0) text += " count " + std::to_string(count_);
  return text;
}

// ---- the terminal's key bytes ------------------------------------------------------------------

void PickKeyReader::Feed(std::string_view bytes) {
  // Joined to what was held, so a sequence split between two reads is parsed whole.
  held_.append(bytes);
  Parse(false);
}

void PickKeyReader::EndOfBurst() {
  Parse(true);
}

bool PickKeyReader::Take(PickInput& input) {
  // The queue is cleared only once it has been read to its end, so taking an input never shifts
  // the others.
  if (next_ >= ready_.size()) {
    ready_.clear();
    next_ = 0;
    return false;
  }
  input = ready_[next_++];
  return true;
}

namespace {

// The key of a CSI or SS3 sequence's final byte and its parameters; false for one that is none
// of ours.
bool SequenceKey(char final, std::string_view params, PickKey& key, bool& fast) {
  int first = 0;
  // The modifier parameter is one more than a set of bits in which Shift is 1. "1;2" gives 2 - 1 =
  // 1, so Shift is down; "1;5" gives 4, whose lowest bit is clear. Without the parameter, 1 means
  // no modifier.
  int modifier = 1;
  const size_t semicolon = params.find(';');
  const std::string_view head = params.substr(0, semicolon);
  for (const char c : head) first = first * 10 + (c - '0');
  if (semicolon != std::string_view::npos) {
    modifier = 0;
    for (const char c : params.substr(semicolon + 1)) {
      if (c >= '0' && c <= '9') modifier = modifier * 10 + (c - '0');
    }
  }
  fast = modifier > 1 && ((modifier - 1) & 1) != 0;  // Shift among the modifiers
  switch (final) {
    case 'A':
      key = PickKey::kUp;
      return true;
    case 'B':
      key = PickKey::kDown;
      return true;
    case 'C':
      key = PickKey::kRight;
      return true;
    case 'D':
      key = PickKey::kLeft;
      return true;
    case 'H':
      key = PickKey::kHome;
      return true;
    case 'F':
      key = PickKey::kEnd;
      return true;
    case '~':
      switch (first) {
        // Terminals differ in the numbers they send for Home and End, so both pairs are accepted.
        case 1:
        case 7:
          key = PickKey::kHome;
          return true;
        case 4:
        case 8:
          key = PickKey::kEnd;
          return true;
        case 5:
          key = PickKey::kPageUp;
          return true;
        case 6:
          key = PickKey::kPageDown;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

// `at` is the first byte not yet used up. A break leaves it on the Esc of an unfinished sequence,
// which the erase at the end then keeps; once the burst has ended there is no such break and
// `held_` ends up empty.
void PickKeyReader::Parse(bool burst_ended) {
  size_t at = 0;
  while (at < held_.size()) {
    const char c = held_[at];
    if (c != kEsc) {
      PickInput input;
      if (c >= '0' && c <= '9') {
        input.kind = PickInput::Kind::kDigit;
        input.x = c - '0';
        ready_.push_back(input);
      } else if (c == ' ') {
        ready_.push_back(PickInput::Key(PickKey::kCorner));
      } else if (c == '\r' || c == '\n') {
        ready_.push_back(PickInput::Key(PickKey::kEnter));
      } else if (c == '+' || c == 'a' || c == 'A') {
        ready_.push_back(PickInput::Key(PickKey::kAdd));
      }
      ++at;
      continue;
    }
    // An Esc: alone, or the start of a sequence.
    if (at + 1 >= held_.size()) {
      if (!burst_ended) break;  // more may follow
      ready_.push_back(PickInput::Key(PickKey::kEscape));
      ++at;
      continue;
    }
    const char introducer = held_[at + 1];
    if (introducer != '[' && introducer != 'O') {
      ready_.push_back(PickInput::Key(PickKey::kEscape));  // Esc, then a key of its own
      // Only the Esc is used up, so the next byte is read on its own: Esc then 5 gives the Esc key
      // and a digit.
      ++at;
      continue;
    }
    size_t end = at + 2;
    while (end < held_.size() && ((held_[end] >= '0' && held_[end] <= '9') || held_[end] == ';')) {
      ++end;
    }
    if (end >= held_.size()) {
      if (!burst_ended) break;  // the sequence's rest is still to come
      at = held_.size();        // cut short: passed over
      continue;
    }
    PickKey key = PickKey::kEscape;
    bool fast = false;
    if (SequenceKey(held_[end], std::string_view(held_).substr(at + 2, end - (at + 2)), key,
                    fast)) {
      ready_.push_back(PickInput::Key(key, fast));
    }
    // The final byte is skipped even when the sequence is unknown; otherwise the `a` of Esc [ a
    // would be read as the add key.
    at = end + 1;
  }
  held_.erase(0, at);
}

}  // namespace platform
