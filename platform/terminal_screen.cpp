#include "platform/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>

#include "platform/bios.h"
#include "platform/display_state.h"
#include "platform/memory.h"
#include "platform/run.h"

namespace platform {

namespace {

constexpr int kWidth = static_cast<int>(kSurfaceWidth);
constexpr int kHeight = static_cast<int>(kSurfaceHeight);
constexpr std::string_view kUpperHalfBlock = "\xe2\x96\x80";  // U+2580

void AppendNumber(std::string& out, int value) {
  char digits[12];  // room for any int
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

void AppendColour(std::string& out, int layer, Rgb8 c) {
  out += "\x1b[";
  AppendNumber(out, layer);
  out += ";2;";
  AppendNumber(out, c.r);
  out.push_back(';');
  AppendNumber(out, c.g);
  out.push_back(';');
  AppendNumber(out, c.b);
  out.push_back('m');
}

// Source range [first, last) of cell `i` of `cells` over `extent` source pixels; never empty.
void Span(int i, int cells, int extent, int& first, int& last) {
  // Adjacent cells share a rounded border, so no source pixel is skipped: 200 rows over 48 half
  // cells give 0 to 4, 4 to 8, 8 to 12.
  first = i * extent / cells;
  // With more cells than pixels a range could come out empty and the mean would divide by zero:
  // 200 rows over 240 half cells give cell 0 the range 0 to 0, widened to 0 to 1.
  last = std::max(first + 1, (i + 1) * extent / cells);
}

}  // namespace

TermSize PictureCells(TermSize size) {
  const int cols = std::max(size.cols, 1);
  const int rows = std::max(size.rows, 1);
  // A cell is one square pixel wide and two tall, so 4:3 means cols : 2 rows = 4 : 3.
  int h = rows;
  // The width that goes with the full height, 8h / 3 rounded to nearest: 25 rows give 201 / 3 = 67
  // columns.
  int w = (8 * h + 1) / 3;
  if (w > cols) {
    w = cols;
    // The terminal is too narrow, so the height follows the width: 40 columns give 124 / 8 = 15
    // rows. One column would give 7 / 8 = 0, hence the minimum.
    h = std::max(1, (3 * w + 4) / 8);
  }
  if (w > kWidth) {
    w = kWidth;
    h = (3 * w + 4) / 8;
  }
  return {w, h};
}

CellGrid ScaleToCells(const uint8_t* pixels, const std::array<Rgb6, 256>& palette, TermSize size) {
  const TermSize picture = PictureCells(size);
  CellGrid grid;
  grid.cols = picture.cols;
  grid.rows = picture.rows;
  grid.left = (std::max(size.cols, 1) - picture.cols) / 2;
  grid.top = (std::max(size.rows, 1) - picture.rows) / 2;
  grid.cells.resize(static_cast<size_t>(grid.cols) * grid.rows);

  // Converted once per frame, so that the averaging below only looks colours up.
  std::array<Rgb8, 256> colour;
  for (int i = 0; i < 256; ++i) colour[i] = ToRgb8(palette[i]);

  const int halves = 2 * grid.rows;
  for (int hy = 0; hy < halves; ++hy) {
    int y0 = 0;
    int y1 = 0;
    Span(hy, halves, kHeight, y0, y1);
    for (int cx = 0; cx < grid.cols; ++cx) {
      int x0 = 0;
      int x1 = 0;
      Span(cx, grid.cols, kWidth, x0, x1);
      uint32_t r = 0;
      uint32_t g = 0;
      uint32_t b = 0;
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = pixels + y * kWidth;
        for (int x = x0; x < x1; ++x) {
          const Rgb8 c = colour[row[x]];
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      const auto n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      // Adding half of n rounds the mean to nearest: a sum of 5 over 2 pixels gives 3.
      const Rgb8 mean{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                      static_cast<uint8_t>((b + n / 2) / n)};
      CellColours& cell = grid.cells[static_cast<size_t>(hy / 2) * grid.cols + cx];
      (hy % 2 == 0 ? cell.upper : cell.lower) = mean;
    }
  }
  return grid;
}

std::string EncodeCells(const CellGrid& grid, const CellGrid* previous) {
  // Rows are compared by index, so a grid of another shape or place cannot serve as the base and
  // every row is drawn.
  const bool partial = previous != nullptr && previous->cols == grid.cols &&
                       previous->rows == grid.rows && previous->left == grid.left &&
                       previous->top == grid.top;
  std::string out;
  bool known = false;  // whether the terminal's colours are those below
  Rgb8 fg;
  Rgb8 bg;
  for (int row = 0; row < grid.rows; ++row) {
    const auto begin = grid.cells.begin() + static_cast<ptrdiff_t>(row) * grid.cols;
    if (partial && std::equal(begin, begin + grid.cols,
                              previous->cells.begin() + static_cast<ptrdiff_t>(row) * grid.cols)) {
      continue;
    }
    out += "\x1b[";
    AppendNumber(out, grid.top + row + 1);
    out.push_back(';');
    AppendNumber(out, grid.left + 1);
    out.push_back('H');
    for (auto cell = begin; cell != begin + grid.cols; ++cell) {
      // The first cell drawn sets both colours; after that they carry over from row to row, past
      // skipped rows too.
      if (!known || cell->upper != fg) AppendColour(out, 38, fg = cell->upper);
      if (!known || cell->lower != bg) AppendColour(out, 48, bg = cell->lower);
      known = true;
      out += kUpperHalfBlock;
    }
  }
  // When no row was drawn there is no reset either, so the result stays empty and Present skips
  // the write.
  if (known) out += "\x1b[0m";
  return out;
}

void OverlayCells(CellGrid& grid, const PickOverlay& overlay) {
  if (grid.cols <= 0 || grid.rows <= 0) return;
  const int cols = grid.cols;
  const int halves = 2 * grid.rows;
  // Each column's and each half row's span of source pixels.
  std::vector<int> x0(static_cast<size_t>(cols));
  std::vector<int> x1(static_cast<size_t>(cols));
  std::vector<int> y0(static_cast<size_t>(halves));
  std::vector<int> y1(static_cast<size_t>(halves));
  for (int cx = 0; cx < cols; ++cx) Span(cx, cols, kWidth, x0[cx], x1[cx]);
  for (int hy = 0; hy < halves; ++hy) Span(hy, halves, kHeight, y0[hy], y1[hy]);
  // The style each half cell is drawn in; -1: none. A later frame goes over an earlier one.
  std::vector<int8_t> marks(static_cast<size_t>(cols) * halves, -1);
  auto mark = [&](int cx, int hy, FrameStyle style) {
    marks[static_cast<size_t>(hy) * cols + cx] = static_cast<int8_t>(style);
  };
  auto holds = [](int first, int last, int32_t at) { return at >= first && at < last; };
  for (const OverlayFrame& f : overlay.frames) {
    const PickBox& b = f.box;
    // The columns and half rows that meet the box: each a run of them, the spans in order.
    int ca = 0;
    while (ca < cols && x1[ca] <= b.x1) ++ca;
    int cb = ca;
    while (cb < cols && x0[cb] <= b.x2) ++cb;
    int ha = 0;
    while (ha < halves && y1[ha] <= b.y1) ++ha;
    int hb = ha;
    while (hb < halves && y0[hb] <= b.y2) ++hb;
    if (ca >= cb || ha >= hb) continue;
    // Of those, a half cell is drawn where its span holds one of the box's edges.
    std::vector<int> edge_rows;
    for (int hy = ha; hy < hb; ++hy) {
      if (holds(y0[hy], y1[hy], b.y1) || holds(y0[hy], y1[hy], b.y2)) edge_rows.push_back(hy);
    }
    for (int cx = ca; cx < cb; ++cx) {
      if (holds(x0[cx], x1[cx], b.x1) || holds(x0[cx], x1[cx], b.x2)) {
        for (int hy = ha; hy < hb; ++hy) mark(cx, hy, f.style);
      } else {
        for (const int hy : edge_rows) mark(cx, hy, f.style);
      }
    }
  }
  if (overlay.cursor) {
    for (int hy = 0; hy < halves; ++hy) {
      if (!holds(y0[hy], y1[hy], overlay.cursor_y)) continue;
      for (int cx = 0; cx < cols; ++cx) {
        if (holds(x0[cx], x1[cx], overlay.cursor_x)) mark(cx, hy, FrameStyle::kPicking);
      }
    }
  }
  for (int hy = 0; hy < halves; ++hy) {
    for (int cx = 0; cx < cols; ++cx) {
      const int8_t m = marks[static_cast<size_t>(hy) * cols + cx];
      if (m < 0) continue;
      CellColours& cell = grid.cells[static_cast<size_t>(hy / 2) * cols + cx];
      Rgb8& half = hy % 2 == 0 ? cell.upper : cell.lower;
      half = FrameColour(static_cast<FrameStyle>(m), half);
    }
  }
}

std::string StatusLine(std::string_view status, int row, int cols) {
  std::string out = "\x1b[";
  AppendNumber(out, row);
  out += ";1H\x1b[0m";
  // Cut at a character's start, the status being ASCII.
  out.append(status.substr(0, static_cast<size_t>(std::max(cols - 1, 0))));
  out += "\x1b[K";
  return out;
}

std::string RenderFrame(const uint8_t* pixels, const std::array<Rgb6, 256>& palette,
                        TermSize size) {
  return EncodeCells(ScaleToCells(pixels, palette, size));
}

TermSize AskTerminalSize(int fd) {
  struct winsize ws = {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  return {};
}

TerminalSequences AnsiSequences() {
  return {std::string(kTerminalEnter), std::string(kTerminalLeave), std::string(kTerminalClear)};
}

TerminalScreen::TerminalScreen(int fd, std::function<TermSize(int fd)> size_of,
                               TerminalSequences sequences)
    : fd_(fd),
      size_of_(size_of ? std::move(size_of) : AskTerminalSize),
      sequences_(std::move(sequences)) {
  // The signal handlers write the same ones; they are set before the picture can show.
  TheDisplayState().sequences = sequences_;
}

TerminalScreen::~TerminalScreen() {
  Leave();
}

// Goes on after a short or interrupted write. Another error sets broken_, which nothing here sets
// back, so the remaining bytes and later frames are dropped.
void TerminalScreen::Put(std::string_view bytes) {
  size_t done = 0;
  while (!broken_ && done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      broken_ = true;
    }
  }
}

void TerminalScreen::OnModeSet(uint8_t mode) {
  if (mode == kMode13h) {
    // Setting mode 13h again while the picture is up does not enter a second time: grid_ is kept,
    // and Present below sends only the rows that changed.
    if (!showing_) {
      AtStopAndContinue(SuspendTerminalFromSignal, ResumeTerminalFromSignal);
      TheDisplayState().signal_fd =
          fd_;  // first, so that a signal while entering still leaves the screen
      Put(sequences_.enter);
      showing_ = true;
      grid_ = CellGrid{};
    }
    shown_.Forget();
    shown_.Due(TheMachine());  // the frame shown now counts as this frame's
    Present(size_of_(fd_));
  } else {
    Leave();
  }
}

void TerminalScreen::ShowPending() {
  const Machine& m = TheMachine();
  // Unlike Refresh this does not ask Due, so a changed frame is drawn without waiting for its
  // turn.
  if (!showing_ || broken_ || m.mode != kMode13h || !shown_.Differs(m)) return;
  Present(size_of_(fd_));
}

bool TerminalScreen::ShownAt(uint64_t& at) const {
  if (!showing_ || broken_ || !shown_.valid) return false;
  at = shown_.shown_at;
  return true;
}

void TerminalScreen::Refresh() {
  const Machine& m = TheMachine();
  if (!showing_ || broken_ || m.mode != kMode13h) return;
  if (TheDisplayState().redraw_whole != 0) {
    // Back from a stop: the screen was cleared on entering it again, so all is drawn at once.
    TheDisplayState().redraw_whole = 0;
    size_ = TermSize{0, 0};
    Present(size_of_(fd_));
    return;
  }
  if (!shown_.Due(m)) return;
  const TermSize size = size_of_(fd_);
  if (size != size_ || shown_.Differs(m) || overlay_changed_) Present(size);
}

void TerminalScreen::SetOverlay(const PickOverlay* overlay) {
  const bool had = overlay_.has_value();
  if (overlay == nullptr) {
    overlay_.reset();
  } else {
    overlay_ = *overlay;
  }
  overlay_changed_ = true;
  // The picture's rows change with the status line: drawn whole at the next refresh.
  if (had != overlay_.has_value()) size_ = TermSize{0, 0};
}

void TerminalScreen::Present(TermSize size) {
  const Machine& m = TheMachine();
  std::string out;
  if (size != size_) {
    // A new size: the old picture goes and the new one is drawn whole.
    size_ = size;
    grid_ = CellGrid{};
    status_shown_.clear();
    out = sequences_.clear;
  }
  // A pick's status takes the last row, when there is a row to spare for it.
  const bool status = overlay_.has_value() && size_.rows > 1;
  const TermSize area = status ? TermSize{size_.cols, size_.rows - 1} : size_;
  CellGrid grid = ScaleToCells(m.memory.Segment(kFrameBufferSegment), m.dac.table, area);
  if (overlay_) OverlayCells(grid, *overlay_);
  out += EncodeCells(grid, grid_.cells.empty() ? nullptr : &grid_);
  if (status && overlay_->status != status_shown_) {
    status_shown_ = overlay_->status;
    out += StatusLine(status_shown_, size_.rows, size_.cols);
  }
  overlay_changed_ = false;
  shown_.Take(m);
  grid_ = std::move(grid);
  if (!out.empty()) Put(out);
}

void TerminalScreen::Leave() {
  if (!showing_) return;
  // Cleared ahead of the write, so that a signal arriving meanwhile does not send the leaving
  // sequence as well. With showing_ false, a second call, such as the destructor's, does nothing.
  TheDisplayState().signal_fd = -1;
  showing_ = false;
  Put(sequences_.leave);
}

namespace {

// Async-signal-safe: a write of bytes that stay in place while the picture shows.
void WriteFromSignal(int fd, const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = write(fd, bytes.data(), bytes.size());
}

}  // namespace

void LeaveTerminalFromSignal() {
  const int fd = TheDisplayState().signal_fd;
  if (fd < 0) return;
  TheDisplayState().signal_fd = -1;
  WriteFromSignal(fd, TheDisplayState().sequences.leave);
}

void SuspendTerminalFromSignal() {
  const int fd = TheDisplayState().signal_fd;
  if (fd < 0) return;
  // signal_fd is kept, unlike in LeaveTerminalFromSignal, because ResumeTerminalFromSignal needs
  // it to enter again.
  TheDisplayState().suspended = 1;
  WriteFromSignal(fd, TheDisplayState().sequences.leave);
}

void ResumeTerminalFromSignal() {
  const int fd = TheDisplayState().signal_fd;
  // A continue without a suspend before it must not enter the picture screen a second time.
  if (TheDisplayState().suspended == 0 || fd < 0) return;
  TheDisplayState().suspended = 0;
  WriteFromSignal(fd, TheDisplayState().sequences.enter);
  // Drawing allocates memory, which a signal handler must not do, so the handler only raises a
  // flag for Refresh.
  TheDisplayState().redraw_whole = 1;
}

}  // namespace platform
