// The picture converter run in-process, as the fuzz target runs it: a fresh platform
// (platform::StartFreshRun) and converters::RunConverter with every answer given, the standard
// input on /dev/null and the standard error into a file of the temporary folder. No process is
// started, so what is measured is the conversion itself, without execve and the dynamic loader.
//
// PieceNames/FORM/N: brakto::CheckNames over N cuts named as a grid names its cells (S1 ... SN),
// in the asm, const and c forms, for N = 250 ... 8000; Google Benchmark fits the complexity (oN).
// PieceNamesRatio/FORM: the check over 1000 and over 4000 cuts alternately in one loop (each
// timed on its second call in a row), the medians and t4000_over_t1000 as counters. The goal: at
// most 4. PieceNamesLettered and PieceNamesLetteredRatio: the same over cuts named by letters
// (Spa, Spb ...), names of no number, as pieces given names of their own have. ProcNames/FORM/N:
// the check of each name as a name the form takes, alone.
//
// InProcessGrid/FORM/N: the whole conversion of a 320 x 200 PCX cut into a grid of N cells
// (`brakto -f FORM -o sheet.out -n S --grid WxH sheet.pcx`, every cell 64000 / N pixels, so the
// values written are the same 64000 whatever N), the file made anew each time (removed before the
// run, not timed: a file that replaces another is synced first, and the disk's sync would drown
// the rest). InProcessGridRatio/FORM: 1000 and 4000 cells alternately, as above.
//
// InProcessPng/WxH: the quiet conversion of an indexed 8-bit PNG (written by libspng's encoder at
// the start), `brakto -o out.bin -n Big -r 0,0,119,199 -f bin sheet.png`, alternately in one loop
// with SpngDecode's body: a plain program that reads the same file, decodes it whole with libspng
// (linked) and writes the same rectangle's 24000 bytes into a file of the same folder. Both files
// are made anew each round (removed before, not timed), and which of the two goes first changes
// from round to round. The benchmark's own time is the conversion's; the medians of both and
// spng_over_ours (the plain decode's median over ours) are counters. The goal: spng_over_ours at
// least 0.9. SpngDecode/WxH: the plain program's body alone. InProcessPcx/320x200: the same
// conversion of the same pixels saved as a 256-colour PCX, the cost of all but the PNG's decode.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brakto/brakto.h"
#include "converters/checks.h"
#include "converters/conversion.h"
#include "converters/request.h"
#include "platform/fresh_run.h"
#include "srcgen/forms.h"
#include "tests/support/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The picture's pixels: diagonal ramps that change from one 16 x 16 cell to the next, with a
// little noise, so that neither the PCX's runs nor PNG's filters make them trivial.
uint8_t Pixel(int x, int y) {
  const uint32_t noise =
      (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) >> 13;
  return static_cast<uint8_t>((x * 3 + y * 7 + (x / 16) * (y / 16) + (noise & 7)) & 255);
}

// A 320 x 200 PCX of one 8-bit plane, its lines run-length coded as a simple encoder codes them,
// with a palette trailer.
Bytes PcxPicture() {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  b[8] = 319 & 255;
  b[9] = 319 >> 8;
  b[10] = 199;
  b[65] = 1;
  b[66] = 320 & 255;
  b[67] = 320 >> 8;
  b[68] = 1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320;) {
      const uint8_t v = Pixel(x, y);
      int run = 1;
      while (x + run < 320 && run < 63 && Pixel(x + run, y) == v) ++run;
      if (run > 1 || v >= 192) b.push_back(static_cast<uint8_t>(0xC0 | run));
      b.push_back(v);
      x += run;
    }
  }
  b.push_back(12);
  for (int i = 0; i < 256; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i * 7));
  }
  return b;
}

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngFree>;

void Check(int error) {
  if (error != 0) std::abort();
}

// An indexed 8-bit PNG of `width` x `height`, not interlaced, written by libspng's encoder with
// its default filters and compression.
Bytes PngPicture(uint32_t width, uint32_t height) {
  Bytes pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels[size_t{y} * width + x] = Pixel(static_cast<int>(x), static_cast<int>(y));
    }
  }
  const SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (ctx == nullptr) std::abort();
  Check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  Check(spng_set_ihdr(ctx.get(), &ihdr));
  spng_plte plte{};
  plte.n_entries = 256;
  for (uint32_t i = 0; i < 256; ++i) {
    plte.entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                       static_cast<uint8_t>(i * 7), 0};
  }
  Check(spng_set_plte(ctx.get(), &plte));
  Check(spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE));
  size_t size = 0;
  int error = 0;
  void* png = spng_get_png_buffer(ctx.get(), &size, &error);
  Check(error);
  const auto* p = static_cast<const uint8_t*>(png);
  Bytes file(p, p + size);
  std::free(png);
  return file;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The standard input on /dev/null and the standard error into `err` while it lives, as a quiet
// run started by a build has them; both given back as they were at the end.
class StreamsAside {
 public:
  explicit StreamsAside(const std::string& err) : in_(dup(STDIN_FILENO)), err_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_RDONLY);
    const int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_ < 0 || err_ < 0 || null < 0 || file < 0) std::abort();
    dup2(null, STDIN_FILENO);
    dup2(file, STDERR_FILENO);
    close(null);
    close(file);
  }
  ~StreamsAside() {
    dup2(in_, STDIN_FILENO);
    dup2(err_, STDERR_FILENO);
    close(in_);
    close(err_);
  }
  StreamsAside(const StreamsAside&) = delete;
  StreamsAside& operator=(const StreamsAside&) = delete;

 private:
  int in_;
  int err_;
};

// One whole quiet run of the picture converter in this process, as the program's main runs it,
// but after a fresh start of the platform instead of a fresh process. `args` begin with the
// program's name. Gives back the run's time; a run that does not convert ends the benchmark.
double RunInProcess(const std::vector<std::string>& args) {
  std::vector<std::string> words = args;  // the option parser may reorder argv
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  platform::StartFreshRun();
  const int code =
      converters::RunConverter(brakto::kConverter, static_cast<int>(words.size()), argv.data());
  const auto end = Clock::now();
  if (code != 0) std::abort();
  return Seconds(end - start);
}

// A grid of N cells over 320 x 200: W x H of each cell, 64000 / N pixels.
struct GridSize {
  int cells;
  int width;
  int height;
};
constexpr GridSize kGrids[] = {{250, 32, 8}, {500, 16, 8}, {1000, 8, 8},
                               {2000, 4, 8}, {4000, 4, 4}, {8000, 2, 4}};

GridSize GridOf(int64_t cells) {
  for (const GridSize& g : kGrids) {
    if (g.cells == cells) return g;
  }
  std::abort();
}

// How the cuts are named: as a grid names its cells, or by letters (no number), as pieces given
// names of their own are, which the check keeps in its table of names.
enum class Naming : uint8_t { kNumbered, kLettered };

// "Sp" and the letters of `n` (1: Spa, 26: Spz, 27: Spaa ...): no reserved word nor keyword.
std::string Lettered(size_t n) {
  std::string letters;
  for (; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
  return "Sp" + letters;
}

// The cuts a grid of `cells` cells over the 320 x 200 picture makes, named S1 ... SN row by row
// (or Spa ... by letters).
std::vector<brakto::Cut> GridCuts(int64_t cells, Naming naming = Naming::kNumbered) {
  const GridSize g = GridOf(cells);
  std::vector<brakto::Cut> cuts;
  for (int y = 0; y + g.height <= 200; y += g.height) {
    for (int x = 0; x + g.width <= 320; x += g.width) {
      std::string name = "S";
      name += std::to_string(cuts.size() + 1);
      if (naming == Naming::kLettered) name = Lettered(cuts.size() + 1);
      cuts.push_back({std::move(name), static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<int16_t>(x + g.width - 1), static_cast<int16_t>(y + g.height - 1),
                      true});
    }
  }
  if (static_cast<int64_t>(cuts.size()) != cells) std::abort();
  return cuts;
}

converters::Request RequestIn(srcgen::Form form) {
  converters::Request request;
  request.form = form;
  return request;
}

void CheckNamesOnce(const converters::Request& request, const std::vector<brakto::Cut>& cuts) {
  std::optional<converters::Refusal> refusal = brakto::CheckNames(request, "sheet.png", "", cuts);
  if (refusal) std::abort();
  benchmark::DoNotOptimize(refusal);
}

void PieceNames(benchmark::State& state, srcgen::Form form, Naming naming) {
  const std::vector<brakto::Cut> cuts = GridCuts(state.range(0), naming);
  const converters::Request request = RequestIn(form);
  for (auto _ : state) CheckNamesOnce(request, cuts);
  state.SetComplexityN(state.range(0));
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The check over 1000 and over 4000 cuts alternately. Each is timed on its second call in a row,
// so that it meets the heap as a check of its own size leaves it, not as the other one's does; the
// iteration time is the 4000's.
void PieceNamesRatio(benchmark::State& state, srcgen::Form form, Naming naming) {
  const std::vector<brakto::Cut> small = GridCuts(1000, naming);
  const std::vector<brakto::Cut> large = GridCuts(4000, naming);
  const converters::Request request = RequestIn(form);
  const auto timed = [&request](const std::vector<brakto::Cut>& cuts) {
    CheckNamesOnce(request, cuts);
    const auto start = Clock::now();
    CheckNamesOnce(request, cuts);
    return Seconds(Clock::now() - start);
  };
  std::vector<double> t1000, t4000;
  for (auto _ : state) {
    t1000.push_back(timed(small));
    t4000.push_back(timed(large));
    state.SetIterationTime(t4000.back());
  }
  state.counters["t1000_median_us"] = Median(t1000) * 1e6;
  state.counters["t4000_median_us"] = Median(t4000) * 1e6;
  state.counters["t4000_over_t1000"] = Median(t4000) / Median(t1000);  // the goal: at most 4
}

// ProcNames/FORM/N: the check of each piece's name as a name the form takes
// (converters::CheckProcName: an identifier, no reserved word or keyword), alone, over the same N
// names: the part of the names check that is the same for every piece whatever the others.
void ProcNames(benchmark::State& state, srcgen::Form form) {
  const std::vector<brakto::Cut> cuts = GridCuts(state.range(0));
  for (auto _ : state) {
    for (const brakto::Cut& c : cuts) {
      std::optional<converters::Refusal> refusal = converters::CheckProcName(c.name, form);
      if (refusal) std::abort();
      benchmark::DoNotOptimize(refusal);
    }
  }
  state.SetComplexityN(state.range(0));
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::string WordOf(srcgen::Form form) {
  return std::string(srcgen::FormName(form));
}

// The folder of a grid's runs: the picture, the output, the standard error kept aside.
struct GridFolder {
  testsupport::TempDir dir;
  std::string output = dir / "sheet.out";
  GridFolder() { WriteBytes(dir / "sheet.pcx", PcxPicture()); }

  std::vector<std::string> Args(srcgen::Form form, int64_t cells) const {
    const GridSize g = GridOf(cells);
    return {"brakto",
            "-f",
            WordOf(form),
            "-o",
            output,
            "-n",
            "S",
            "--grid",
            std::to_string(g.width) + "x" + std::to_string(g.height),
            dir / "sheet.pcx"};
  }
  // One conversion into a file made anew; its time.
  double Convert(const std::vector<std::string>& args) const {
    unlink(output.c_str());
    return RunInProcess(args);
  }
};

// Nothing on the standard error of a quiet run that converted.
void CheckQuiet(benchmark::State& state, const std::string& err) {
  if (!testsupport::ReadFile(err).empty()) state.SkipWithError("the runs wrote to stderr");
}

void InProcessGrid(benchmark::State& state, srcgen::Form form) {
  GridFolder folder;
  const auto args = folder.Args(form, state.range(0));
  {
    const StreamsAside aside(folder.dir / "stderr.txt");
    folder.Convert(args);  // warms the caches
    if (form == srcgen::Form::kBin && testsupport::ReadFile(folder.output).size() != 64000) {
      std::abort();
    }
    for (auto _ : state) state.SetIterationTime(folder.Convert(args));
  }
  CheckQuiet(state, folder.dir / "stderr.txt");
  state.SetComplexityN(state.range(0));
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A grid of 1000 cells and one of 4000 alternately, each timed on its second run in a row as
// above; the iteration time is the 4000's.
void InProcessGridRatio(benchmark::State& state, srcgen::Form form) {
  GridFolder folder;
  const auto small = folder.Args(form, 1000);
  const auto large = folder.Args(form, 4000);
  const auto timed = [&folder](const std::vector<std::string>& args) {
    folder.Convert(args);
    return folder.Convert(args);
  };
  std::vector<double> t1000, t4000;
  {
    const StreamsAside aside(folder.dir / "stderr.txt");
    for (auto _ : state) {
      t1000.push_back(timed(small));
      t4000.push_back(timed(large));
      state.SetIterationTime(t4000.back());
    }
  }
  CheckQuiet(state, folder.dir / "stderr.txt");
  state.counters["t1000_median_us"] = Median(t1000) * 1e6;
  state.counters["t4000_median_us"] = Median(t4000) * 1e6;
  state.counters["t4000_over_t1000"] = Median(t4000) / Median(t1000);  // the goal: at most 4
}

// The rectangle both cut out of the PNG: (0, 0)-(119, 199).
constexpr uint32_t kRectWidth = 120;
constexpr uint32_t kRectHeight = 200;

// What a plain program does with libspng to get the rectangle's bytes into a file: the file read
// whole, decoded whole (the palette's indices as they are), the rectangle's rows copied out and
// written. Gives back its time.
double SpngRectangle(const std::string& png, const std::string& out) {
  const auto start = Clock::now();
  Bytes file;
  {
    const int fd = open(png.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    const off_t size = lseek(fd, 0, SEEK_END);
    file.resize(static_cast<size_t>(size));
    if (pread(fd, file.data(), file.size(), 0) != size) std::abort();
    close(fd);
  }
  const SpngCtx ctx(spng_ctx_new(0));
  if (ctx == nullptr) std::abort();
  Check(spng_set_png_buffer(ctx.get(), file.data(), file.size()));
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr));
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || ihdr.bit_depth != 8) std::abort();
  size_t image_size = 0;
  Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &image_size));
  Bytes image(image_size);
  Check(spng_decode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, 0));
  Bytes rect(size_t{kRectWidth} * kRectHeight);
  for (uint32_t y = 0; y < kRectHeight; ++y) {
    std::memcpy(&rect[size_t{y} * kRectWidth], &image[size_t{y} * ihdr.width], kRectWidth);
  }
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (write(fd, rect.data(), rect.size()) != static_cast<ssize_t>(rect.size())) std::abort();
  if (close(fd) != 0) std::abort();
  return Seconds(Clock::now() - start);
}

// The folder of a PNG's runs: the picture, both outputs, the standard error kept aside.
struct PngFolder {
  testsupport::TempDir dir;
  std::string png = dir / "sheet.png";
  std::string ours = dir / "out.bin";
  std::string plain = dir / "plain.bin";
  std::vector<std::string> args = {"brakto", "-o",          ours, "-n",  "Big",
                                   "-r",     "0,0,119,199", "-f", "bin", png};
  PngFolder(uint32_t width, uint32_t height) { WriteBytes(png, PngPicture(width, height)); }

  double Ours() const {
    unlink(ours.c_str());
    return RunInProcess(args);
  }
  double Plain() const {
    unlink(plain.c_str());
    return SpngRectangle(png, plain);
  }
};

void InProcessPng(benchmark::State& state, uint32_t width, uint32_t height) {
  PngFolder folder(width, height);
  std::vector<double> ours, plain;
  {
    const StreamsAside aside(folder.dir / "stderr.txt");
    folder.Ours();  // warms the caches, and loads libspng for the conversion
    folder.Plain();
    const std::string written = testsupport::ReadFile(folder.ours);
    if (written.size() != size_t{kRectWidth} * kRectHeight ||
        written != testsupport::ReadFile(folder.plain)) {
      std::abort();
    }
    bool ours_first = true;
    for (auto _ : state) {
      double o = 0, p = 0;
      if (ours_first) {
        o = folder.Ours();
        p = folder.Plain();
      } else {
        p = folder.Plain();
        o = folder.Ours();
      }
      ours_first = !ours_first;
      ours.push_back(o);
      plain.push_back(p);
      state.SetIterationTime(o);
    }
  }
  CheckQuiet(state, folder.dir / "stderr.txt");
  const double mo = Median(ours);
  const double mp = Median(plain);
  state.counters["ours_median_us"] = mo * 1e6;
  state.counters["spng_median_us"] = mp * 1e6;
  state.counters["spng_over_ours"] = mp / mo;  // the goal: at least 0.9
}

// The same rectangle of the same pixels from a 256-colour PCX, in the same way: what the
// conversion costs beside the PNG's decode.
void InProcessPcx(benchmark::State& state) {
  GridFolder folder;
  const std::vector<std::string> args = {
      "brakto", "-o",          folder.output, "-n",  "Big",
      "-r",     "0,0,119,199", "-f",          "bin", folder.dir / "sheet.pcx"};
  {
    const StreamsAside aside(folder.dir / "stderr.txt");
    folder.Convert(args);
    if (testsupport::ReadFile(folder.output).size() != size_t{kRectWidth} * kRectHeight) {
      std::abort();
    }
    for (auto _ : state) state.SetIterationTime(folder.Convert(args));
  }
  CheckQuiet(state, folder.dir / "stderr.txt");
}

void SpngDecode(benchmark::State& state, uint32_t width, uint32_t height) {
  const PngFolder folder(width, height);
  folder.Plain();
  for (auto _ : state) state.SetIterationTime(folder.Plain());
}

const bool kRegistered = [] {
  const srcgen::Form text_forms[] = {srcgen::Form::kAsm, srcgen::Form::kConst, srcgen::Form::kC};
  const struct {
    const char* prefix;
    Naming naming;
  } namings[] = {{"PieceNames", Naming::kNumbered}, {"PieceNamesLettered", Naming::kLettered}};
  for (const auto& n : namings) {
    for (const srcgen::Form form : text_forms) {
      auto* b = benchmark::RegisterBenchmark((std::string(n.prefix) + "/" + WordOf(form)).c_str(),
                                             PieceNames, form, n.naming);
      for (const GridSize& g : kGrids) b->Arg(g.cells);
      b->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
    }
    for (const srcgen::Form form : text_forms) {
      benchmark::RegisterBenchmark((std::string(n.prefix) + "Ratio/" + WordOf(form)).c_str(),
                                   PieceNamesRatio, form, n.naming)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(2000);
    }
  }
  for (const srcgen::Form form : text_forms) {
    auto* b = benchmark::RegisterBenchmark(("ProcNames/" + WordOf(form)).c_str(), ProcNames, form);
    for (const GridSize& g : kGrids) b->Arg(g.cells);
    b->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
  }
  for (const srcgen::Form form : {srcgen::Form::kBin, srcgen::Form::kAsm}) {
    auto* b = benchmark::RegisterBenchmark(("InProcessGrid/" + WordOf(form)).c_str(), InProcessGrid,
                                           form);
    for (const GridSize& g : kGrids) b->Arg(g.cells);
    b->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
  }
  for (const srcgen::Form form : {srcgen::Form::kBin, srcgen::Form::kAsm}) {
    benchmark::RegisterBenchmark(("InProcessGridRatio/" + WordOf(form)).c_str(), InProcessGridRatio,
                                 form)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
  }
  const struct {
    const char* name;
    uint32_t width, height;
  } pictures[] = {{"320x200", 320, 200}, {"512x256", 512, 256}};
  for (const auto& p : pictures) {
    benchmark::RegisterBenchmark((std::string("InProcessPng/") + p.name).c_str(), InProcessPng,
                                 p.width, p.height)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(1000);
  }
  benchmark::RegisterBenchmark("InProcessPcx/320x200", InProcessPcx)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  for (const auto& p : pictures) {
    benchmark::RegisterBenchmark((std::string("SpngDecode/") + p.name).c_str(), SpngDecode, p.width,
                                 p.height)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
