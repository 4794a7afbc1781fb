// Trimming to the drawing: DrawingBox over a sheet of 4096 x 4096 cut into cells of 32 x 32, each
// with a small drawing somewhere in it, and over the sheet whole; beside each, a plain scan of
// every pixel of the same boxes, the least a box found pixel by pixel costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "brakto/trim.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kCell = 32;

// The sheet: background 0, in each cell a filled rectangle of 4 to 16 pixels a side at a place of
// its own.
const std::vector<uint8_t>& Sheet() {
  static const std::vector<uint8_t> sheet = [] {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide, 0);
    std::mt19937 random(29);
    for (int32_t top = 0; top < kSide; top += kCell) {
      for (int32_t left = 0; left < kSide; left += kCell) {
        const int32_t x = left + static_cast<int32_t>(random() % 12) + 2;
        const int32_t y = top + static_cast<int32_t>(random() % 12) + 2;
        const int32_t w = static_cast<int32_t>(random() % 13) + 4;
        const int32_t h = static_cast<int32_t>(random() % 13) + 4;
        const auto colour = static_cast<uint8_t>(random() % 255 + 1);
        for (int32_t row = y; row < y + h; ++row) {
          std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(row) * kSide + x, w, colour);
        }
      }
    }
    return pixels;
  }();
  return sheet;
}

converters::Pixels SheetPixels() {
  return {Sheet().data(), kSide, kSide, static_cast<size_t>(kSide)};
}

// Every pixel of the box compared: the box of the pixels that differ from the background.
std::optional<brakto::Box> FullScan(const converters::Pixels& pixels, const brakto::Box& within,
                                    uint8_t background) {
  brakto::Box box{within.x2 + 1, within.y2 + 1, within.x1 - 1, within.y1 - 1};
  for (int32_t y = within.y1; y <= within.y2; ++y) {
    const uint8_t* row = pixels.Row(y);
    for (int32_t x = within.x1; x <= within.x2; ++x) {
      if (row[x] == background) continue;
      box.x1 = std::min(box.x1, x);
      box.y1 = std::min(box.y1, y);
      box.x2 = std::max(box.x2, x);
      box.y2 = std::max(box.y2, y);
    }
  }
  if (box.x2 < box.x1) return std::nullopt;
  return box;
}

template <typename Find>
void Cells(benchmark::State& state, Find find) {
  const converters::Pixels pixels = SheetPixels();
  for (auto _ : state) {
    for (int32_t top = 0; top < kSide; top += kCell) {
      for (int32_t left = 0; left < kSide; left += kCell) {
        const brakto::Box cell{left, top, left + kCell - 1, top + kCell - 1};
        auto box = find(pixels, cell, brakto::BackgroundOf(pixels, cell, -1));
        benchmark::DoNotOptimize(box);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide);
}

template <typename Find>
void Whole(benchmark::State& state, Find find) {
  const converters::Pixels pixels = SheetPixels();
  const brakto::Box whole{0, 0, kSide - 1, kSide - 1};
  for (auto _ : state) {
    auto box = find(pixels, whole, 0);
    benchmark::DoNotOptimize(box);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void DrawingBoxCells(benchmark::State& state) {
  Cells(state, brakto::DrawingBox);
}
void FullScanCells(benchmark::State& state) {
  Cells(state, FullScan);
}
void DrawingBoxWhole(benchmark::State& state) {
  Whole(state, brakto::DrawingBox);
}
void FullScanWhole(benchmark::State& state) {
  Whole(state, FullScan);
}

BENCHMARK(DrawingBoxCells)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanCells)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawingBoxWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
