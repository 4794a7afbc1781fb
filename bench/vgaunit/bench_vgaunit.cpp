// ShowPcx on 320 x 200 pictures: a real encoder's file (ImageMagick, made at start), an
// all-literal worst case and an all-run best case; beside a 64000-byte memcpy (the least a load
// can cost) and SDL_image's PCX loader on the same bytes, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "vgaunit/vgaunit.h"

#ifdef VGAPAS_HAVE_SDL2_IMAGE
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A 320 x 200 header with one 8-bit plane.
Bytes Header() {
  Bytes h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  Put16(h, 8, 319);
  Put16(h, 10, 199);
  h[65] = 1;
  Put16(h, 66, 320);
  Put16(h, 68, 1);
  return h;
}

void AddTrailer(Bytes& b) {
  b.push_back(12);
  for (int i = 0; i < 256; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i * 7));
  }
}

// Every pixel a code of its own: values below 192 that never repeat their neighbour.
Bytes AllLiterals() {
  Bytes b = Header();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) b.push_back(static_cast<uint8_t>((x * 7 + y) % 191));
  }
  AddTrailer(b);
  return b;
}

// Every line five runs of 63 and one of 5.
Bytes AllRuns() {
  Bytes b = Header();
  for (int y = 0; y < 200; ++y) {
    for (int r = 0; r < 5; ++r) {
      b.push_back(0xC0 | 63);
      b.push_back(static_cast<uint8_t>(y + r));
    }
    b.push_back(0xC0 | 5);
    b.push_back(static_cast<uint8_t>(y));
  }
  AddTrailer(b);
  return b;
}

struct Pictures {
  std::string folder;
  std::string real, literals, runs;  // file names
  Bytes real_bytes, literal_bytes, run_bytes;
};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// ImageMagick's file of a picture with soft gradients, edges and noise-like detail.
Bytes RealEncoderFile(const std::string& folder) {
  const std::string ppm = folder + "/source.ppm";
  const std::string pcx = folder + "/real.pcx";
  std::string head = "P6\n320 200\n255\n";
  Bytes src(head.begin(), head.end());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool disc = (x - 160) * (x - 160) + (y - 100) * (y - 100) < 70 * 70;
      src.push_back(static_cast<uint8_t>(disc ? 255 - y : x * 255 / 319));
      src.push_back(static_cast<uint8_t>(disc ? (x ^ y) * 3 : y * 255 / 199));
      src.push_back(static_cast<uint8_t>((x / 40 + y / 25) % 2 != 0 ? 200 : 40));
    }
  }
  WriteAll(ppm, src);
  const std::string command =
      "/usr/bin/convert '" + ppm + "' -type Palette -colors 256 'pcx:" + pcx + "' 2>/dev/null";
  if (access("/usr/bin/convert", X_OK) != 0 || std::system(command.c_str()) != 0) return {};
  return ReadAll(pcx);
}

// A plain array, so that the clean-up at exit finds it after every destructor has run.
char folder_to_remove[64] = {};

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(folder_to_remove, ec);
}

const Pictures& TheFiles() {
  static const Pictures files = [] {
    Pictures p;
    char folder[] = "/tmp/bench_vgaunit-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    p.folder = folder;
    p.real = p.folder + "/real.pcx";
    p.literals = p.folder + "/literals.pcx";
    p.runs = p.folder + "/runs.pcx";
    p.real_bytes = RealEncoderFile(p.folder);
    p.literal_bytes = AllLiterals();
    p.run_bytes = AllRuns();
    WriteAll(p.literals, p.literal_bytes);
    WriteAll(p.runs, p.run_bytes);
    std::snprintf(folder_to_remove, sizeof folder_to_remove, "%s", folder);
    std::atexit(RemoveFolder);
    return p;
  }();
  return files;
}

const std::string& PathOf(int kind) {
  const Pictures& p = TheFiles();
  return kind == 0 ? p.real : kind == 1 ? p.literals : p.runs;
}

const Bytes& BytesOf(int kind) {
  const Pictures& p = TheFiles();
  return kind == 0 ? p.real_bytes : kind == 1 ? p.literal_bytes : p.run_bytes;
}

const char* const kKindNames[] = {"imagemagick", "all_literals", "all_runs"};

// The benchmark's picture (its range), its name as the label; false, the benchmark skipped, where
// the picture could not be made.
bool PictureMade(benchmark::State& state, int& kind) {
  kind = static_cast<int>(state.range(0));
  state.SetLabel(kKindNames[kind]);
  if (!BytesOf(kind).empty()) return true;
  state.SkipWithError("ImageMagick (/usr/bin/convert) is not installed");
  return false;
}

// One load into the off-screen surface. With the palette, as the converters load (the frame
// clock held in retrace, so the one retrace wait costs one status read, then 1024 port writes);
// without, the decode alone, as SDL_image's loader does it (the trailer is read in both cases).
void ShowPcxLoop(benchmark::State& state, bool palette_show) {
  int kind = 0;
  if (!PictureMade(state, kind)) return;
  platform::StartFreshRun();
  vgaunit::StartRun();
  platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  const std::string& path = PathOf(kind);
  for (auto _ : state) {
    vgaunit::ShowPcx(path, palette_show);
    benchmark::DoNotOptimize(vgaunit::TargetSurface());
    benchmark::ClobberMemory();
  }
  if (platform::IoLatched()) state.SkipWithError("the load failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}

void BM_ShowPcx(benchmark::State& state) {
  ShowPcxLoop(state, false);
}
BENCHMARK(BM_ShowPcx)->DenseRange(0, 2);

void BM_ShowPcxWithPalette(benchmark::State& state) {
  ShowPcxLoop(state, true);
}
BENCHMARK(BM_ShowPcxWithPalette)->DenseRange(0, 2);

// The steps of a load that are not its lines: the open, the header, the trailer into Palette256
// and the close, the file read as ShowPcx reads it. What SDL_image's loader over bytes in memory
// does not do.
void BM_ShowPcxFileSteps(benchmark::State& state) {
  int kind = 0;
  if (!PictureMade(state, kind)) return;
  platform::StartFreshRun();
  vgaunit::StartRun();
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  const std::string& path = PathOf(kind);
  for (auto _ : state) {
    vgaunit::LoadPalette(path, false);
    benchmark::DoNotOptimize(vgaunit::unit.Palette256.data());
    benchmark::ClobberMemory();
  }
  if (platform::IoLatched()) state.SkipWithError("the load failed");
}
BENCHMARK(BM_ShowPcxFileSteps)->DenseRange(0, 2);

// The system calls of a load alone, as the file layer makes them (open, one fstat, one read of the
// whole file of up to 64 KiB, close), with nothing done between them: the least the file steps
// can cost.
void BM_FileSystemCallsAlone(benchmark::State& state) {
  int kind = 0;
  if (!PictureMade(state, kind)) return;
  const std::string& path = PathOf(kind);
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      state.SkipWithError("the picture cannot be opened");
      break;
    }
    const auto size = std::min<size_t>(buffer.size(), static_cast<size_t>(st.st_size));
    benchmark::DoNotOptimize(::pread(fd, buffer.data(), size, 0));
    ::close(fd);
  }
}
BENCHMARK(BM_FileSystemCallsAlone)->DenseRange(0, 2);

void BM_Memcpy64000(benchmark::State& state) {
  std::vector<uint8_t> from(64000, 7), to(64000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), 64000);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Memcpy64000);

// One 64000-byte memset: the least a picture of runs can cost.
void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> to(64000);
  uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::memset(to.data(), value, 64000);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    ++value;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Memset64000);

// SDL_image's PCX loader over the stream `open` makes, once a round.
template <typename Open>
void LoadEachRound(benchmark::State& state, Open open) {
  for (auto _ : state) {
    SDL_RWops* rw = open();
    SDL_Surface* surface = rw != nullptr ? IMG_LoadPCX_RW(rw) : nullptr;
    if (rw != nullptr) SDL_RWclose(rw);
    if (surface == nullptr) {
      state.SkipWithError(IMG_GetError());
      break;
    }
    benchmark::DoNotOptimize(surface->pixels);
    SDL_FreeSurface(surface);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}

#ifdef VGAPAS_HAVE_SDL2_IMAGE
// SDL_image's loader on the same file's bytes, already in memory.
void BM_SdlImageLoadPcx(benchmark::State& state) {
  int kind = 0;
  if (!PictureMade(state, kind)) return;
  const Bytes& bytes = BytesOf(kind);
  LoadEachRound(
      state, [&bytes] { return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())); });
}
BENCHMARK(BM_SdlImageLoadPcx)->DenseRange(0, 2);

// SDL_image's loader from the file itself, opened by its name, as ShowPcx starts.
void BM_SdlImageLoadPcxFile(benchmark::State& state) {
  int kind = 0;
  if (!PictureMade(state, kind)) return;
  const std::string& path = PathOf(kind);
  LoadEachRound(state, [&path] { return SDL_RWFromFile(path.c_str(), "rb"); });
}
BENCHMARK(BM_SdlImageLoadPcxFile)->DenseRange(0, 2);
#endif

}  // namespace

BENCHMARK_MAIN();
