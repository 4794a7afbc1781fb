// The converters' speed.
//
// WholeProcess: Brakto converting the largest rectangle (120 x 200 = 24000 bytes) of a 320 x 200
// picture, its answers typed ahead through a pseudo-terminal, and `xxd -i` on the same 24000 raw
// bytes, run alternately in one loop so that both meet the same machine state. The benchmark's own
// time is Brakto's; the medians of both and their ratio are counters.
//
// QuietWholeProcess: the same conversion as a build runs it, `brakto -o big.pas -n Big -r
// 0,0,119,199 picture.pcx` with every answer given: no terminal (a session of its own), the
// standard input on /dev/null; alternately with `xxd -i` as above. It writes over the file of the
// run before (temporary file, rename); QuietNewFile removes that file before each run (not timed),
// as a clean build makes its files anew.
//
// QuietIndexedPng, QuietIndexedPngNewFile: the same two ways with the picture saved by Pillow as
// an indexed PNG, read through libspng.
//
// QuietTrimbel, QuietTrimbelNewFile: `trimbel -o pal.pas -n Pal picture.pcx` in the same two ways,
// against `xxd -i` on the 768 colour values it writes.
//
// SpriteSheet/FORM: a sheet of 240 sprites in one run, every 16 x 16 cell of the picture's top
// 320 x 192 (`brakto -f FORM -o sheet.out -n S --grid 16x16 picture.pcx`, quiet, over the file of
// the run before), against `xxd -i` on the same 61440 bytes (the bin form's output), alternately
// in one loop; SpriteSheetNewFile/FORM the same with the file made anew each time, as a clean
// build makes it. The goal: xxd_over_brakto at least 1 in each form.
//
// WriteDb, WriteBlock: the emitter over 24000 values into a real file in a temporary folder, value
// by value and as one block (creating and closing the file are not timed). XxdStream: xxd -i over
// 2.4 MB, its throughput without the start-up. Compare WriteDb's bytes per second with xxd's: the
// goal is 20 x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/iolatch.h"
#include "srcgen/srcgen.h"
#include "tests/support/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kValues = 24000;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The values of a generated file's data lines, in file order.
std::vector<uint8_t> ValuesOf(const std::string& text) {
  std::vector<uint8_t> values;
  size_t pos = 0;
  while ((pos = text.find("Db ", pos)) != std::string::npos) {
    pos += 3;
    for (;;) {
      size_t end = pos;
      int value = 0;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        value = value * 10 + (text[end++] - '0');
      if (end == pos) break;
      values.push_back(static_cast<uint8_t>(value));
      pos = end + 1;
      if (text[end] != ',') break;
    }
  }
  return values;
}

// A block of 24000 values with one, two and three digits, for the emitter alone.
std::vector<uint8_t> RawBytes() {
  std::vector<uint8_t> bytes(kValues);
  for (int i = 0; i < kValues; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + i / 120);
  return bytes;
}

// Brakto from start to end under a fresh pseudo-terminal, every answer typed before it asks.
double RunBrakto(const std::string& dir) {
  static const std::string brakto = testsupport::BinPath("brakto");
  const auto start = Clock::now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("TERM", "dumb", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(brakto.c_str(), brakto.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string keys = "picture.pcx\rbig.pas\rBig\r0\r0\r119\r199\r";
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  char buf[4096];
  while (read(master, buf, sizeof buf) > 0) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = Clock::now();
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return Seconds(end - start);
}

// A converter with every answer given, as a build runs it: a new session without a terminal, the
// standard input on /dev/null, headless. `args` are the program's name in build/bin and its
// arguments.
double RunQuiet(const std::string& dir, const std::vector<std::string>& args) {
  static std::vector<std::string> env = [] {
    std::vector<std::string> e;
    for (char** p = environ; *p != nullptr; ++p) {
      const std::string v = *p;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
      if (v.rfind("TERM=", 0) == 0) continue;
      e.push_back(v);
    }
    e.push_back("TERM=dumb");
    return e;
  }();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string program = testsupport::BinPath(args[0]);
  std::vector<std::string> words = args;
  words[0] = program;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) {
    std::abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return Seconds(end - start);
}

double RunQuietBrakto(const std::string& dir) {
  return RunQuiet(dir,
                  {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "picture.pcx"});
}

// The same, the output file made anew each time: removed before the run (not timed).
double RunQuietBraktoNewFile(const std::string& dir) {
  unlink((dir + "/big.pas").c_str());
  return RunQuietBrakto(dir);
}

// The same rectangle out of the same picture saved by Pillow as an indexed PNG (indices and
// palette kept); the PNG is made once, before the first (untimed) run.
double RunQuietPng(const std::string& dir) {
  if (access((dir + "/picture.png").c_str(), F_OK) != 0) {
    const std::string make = "cd '" + dir +
                             "' && /usr/bin/python3 -c 'from PIL import Image; "
                             "Image.open(\"picture.pcx\").save(\"picture.png\")'";
    if (std::system(make.c_str()) != 0) std::abort();
  }
  return RunQuiet(dir,
                  {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "picture.png"});
}

double RunQuietPngNewFile(const std::string& dir) {
  unlink((dir + "/big.pas").c_str());
  return RunQuietPng(dir);
}

// The same rectangle, (0, 0)-(119, 199), out of a 4000 x 4000 indexed PNG (a grey ramp with noise,
// about 10 MB), not interlaced and interlaced (Adam7, by ImageMagick); made once, before the first
// (untimed) run. Only the rows needed are inflated: 200 of 4000, or of an interlaced picture its
// first six passes whole (they come before the seventh in the file) and the seventh's first 100
// rows. Every chunk behind them is still checked to the end chunk.
double RunQuietLargePng(const std::string& dir, const char* picture) {
  if (access((dir + "/large_i.png").c_str(), F_OK) != 0) {
    const std::string make = "cd '" + dir +
                             "' && /usr/bin/python3 -c 'from PIL import Image; "
                             "g = Image.linear_gradient(\"L\").resize((4000, 4000)); "
                             "n = Image.effect_noise((4000, 4000), 24); "
                             "Image.blend(g, n, 0.25).convert(\"P\").save(\"large.png\")' && "
                             "/usr/bin/convert large.png -interlace PNG png8:large_i.png";
    if (std::system(make.c_str()) != 0) std::abort();
  }
  unlink((dir + "/big.pas").c_str());
  return RunQuiet(dir, {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", picture});
}

double RunQuietLargePngNewFile(const std::string& dir) {
  return RunQuietLargePng(dir, "large.png");
}

double RunQuietLargeInterlacedPngNewFile(const std::string& dir) {
  return RunQuietLargePng(dir, "large_i.png");
}

double RunQuietTrimbel(const std::string& dir) {
  return RunQuiet(dir, {"trimbel", "-o", "pal.pas", "-n", "Pal", "picture.pcx"});
}

double RunQuietTrimbelNewFile(const std::string& dir) {
  unlink((dir + "/pal.pas").c_str());
  return RunQuietTrimbel(dir);
}

// xxd -i from start to end, its output into a file of the same folder.
double RunXxd(const std::string& input, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char arg0[] = "xxd";
  char arg1[] = "-i";
  std::string in = input;
  char* argv[] = {arg0, arg1, in.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xxd", &actions, nullptr, argv, environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return Seconds(end - start);
}

// A converter run by `run` (one whole conversion in `dir`, writing `output` there) against `xxd -i`
// on the very same raw bytes (the `values` values the converter wrote), alternately in one loop;
// the iteration time is the converter's. `name` names the counters.
void AgainstXxd(benchmark::State& state, const std::string& name,
                double (*run)(const std::string& dir), const char* output, size_t values) {
  testsupport::TempDir dir;
  testsupport::WriteFile(
      dir / "picture.pcx",
      testsupport::ReadFile(std::string(VGAPAS_CONVERTER_DATA) + "/picture.pcx"));
  run(dir.path());  // warms the page cache, and gives xxd the very same bytes
  const auto raw = ValuesOf(testsupport::ReadFile(dir / output));
  if (raw.size() != values) std::abort();
  testsupport::WriteFile(dir / "raw.bin", std::string(raw.begin(), raw.end()));
  RunXxd(dir / "raw.bin", dir / "raw.txt");
  std::vector<double> ours, xxd;
  for (auto _ : state) {
    const double b = run(dir.path());
    const double x = RunXxd(dir / "raw.bin", dir / "raw.txt");
    ours.push_back(b);
    xxd.push_back(x);
    state.SetIterationTime(b);
  }
  const double mb = Median(ours);
  const double mx = Median(xxd);
  state.counters[name + "_median_ms"] = mb * 1e3;
  state.counters["xxd_median_ms"] = mx * 1e3;
  state.counters["xxd_over_" + name] = mx / mb;  // above 1: the converter is the faster
  state.counters["xxd_bytes_per_s"] = static_cast<double>(values) / mx;
}

// The dialogue through a pseudo-terminal, the seven answers typed ahead.
void WholeProcess(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunBrakto, "big.pas", kValues);
}
BENCHMARK(WholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// As a build runs it: every answer an option, no terminal, over the file of the run before. The
// goal: xxd_over_brakto at least 1.
void QuietWholeProcess(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietBrakto, "big.pas", kValues);
}
BENCHMARK(QuietWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The same, the file made anew each time, as a clean build makes it.
void QuietNewFile(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietBraktoNewFile, "big.pas", kValues);
}
BENCHMARK(QuietNewFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The quiet conversion of an indexed PNG, over the file of the run before and made anew, against
// xxd -i on the same 24000 bytes. The goal: xxd_over_brakto at least 1.
void QuietIndexedPng(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietPng, "big.pas", kValues);
}
BENCHMARK(QuietIndexedPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void QuietIndexedPngNewFile(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietPngNewFile, "big.pas", kValues);
}
BENCHMARK(QuietIndexedPngNewFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The top-left 120 x 200 of a 4000 x 4000 PNG, plain and interlaced, the file made anew, against
// xxd -i on the same 24000 bytes.
void QuietLargePngNewFile(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietLargePngNewFile, "big.pas", kValues);
}
BENCHMARK(QuietLargePngNewFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void QuietLargeInterlacedPngNewFile(benchmark::State& state) {
  AgainstXxd(state, "brakto", RunQuietLargeInterlacedPngNewFile, "big.pas", kValues);
}
BENCHMARK(QuietLargeInterlacedPngNewFile)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// Trimbel as a build runs it, over the file of the run before and made anew, against xxd -i on
// the 768 colour values it writes.
void QuietTrimbel(benchmark::State& state) {
  AgainstXxd(state, "trimbel", RunQuietTrimbel, "pal.pas", 768);
}
BENCHMARK(QuietTrimbel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void QuietTrimbelNewFile(benchmark::State& state) {
  AgainstXxd(state, "trimbel", RunQuietTrimbelNewFile, "pal.pas", 768);
}
BENCHMARK(QuietTrimbelNewFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The sprite sheet in one form against xxd -i on the same raw bytes.
void SheetAgainstXxd(benchmark::State& state, const char* form, bool new_file,
                     const char* sprite = nullptr) {
  testsupport::TempDir dir;
  testsupport::WriteFile(
      dir / "picture.pcx",
      testsupport::ReadFile(std::string(VGAPAS_CONVERTER_DATA) + "/picture.pcx"));
  RunQuiet(dir.path(),
           {"brakto", "-f", "bin", "-o", "raw.bin", "-n", "S", "--grid", "16x16", "picture.pcx"});
  if (testsupport::ReadFile(dir / "raw.bin").size() != 240u * 16 * 16) std::abort();
  std::vector<std::string> args = {"brakto", "-f", form,     "-o",    "sheet.out",
                                   "-n",     "S",  "--grid", "16x16", "picture.pcx"};
  if (sprite != nullptr) args.insert(args.end() - 1, {"--sprite", sprite, "--key", "0"});
  RunQuiet(dir.path(), args);  // warms the page cache
  RunXxd(dir / "raw.bin", dir / "raw.txt");
  std::vector<double> ours, xxd;
  for (auto _ : state) {
    if (new_file) unlink((dir / "sheet.out").c_str());
    const double b = RunQuiet(dir.path(), args);
    const double x = RunXxd(dir / "raw.bin", dir / "raw.txt");
    ours.push_back(b);
    xxd.push_back(x);
    state.SetIterationTime(b);
  }
  const double mb = Median(ours);
  const double mx = Median(xxd);
  state.counters["brakto_median_ms"] = mb * 1e3;
  state.counters["xxd_median_ms"] = mx * 1e3;
  state.counters["xxd_over_brakto"] = mx / mb;  // above 1: the converter is the faster
}
void SpriteSheet(benchmark::State& state, const char* form) {
  SheetAgainstXxd(state, form, false);
}
// The same, the file made anew each time (removed before the run, not timed).
void SpriteSheetNewFile(benchmark::State& state, const char* form) {
  SheetAgainstXxd(state, form, true);
}
// Sprites/KIND/FORM: the sheet as sprites of each kind (key 0) in each form that takes it, over the
// old file, against xxd -i on the sheet's raw bytes. The goal: xxd_over_brakto at least 1 in each.
const bool kSpriteKindsRegistered = [] {
  for (const char* kind : {"mask", "rle", "compiled"}) {
    for (const char* form : {"asm", "const", "c", "bin"}) {
      if (std::string(kind) == "compiled" && std::string(form) == "bin") continue;
      benchmark::RegisterBenchmark(
          (std::string("Sprites/") + kind + "/" + form).c_str(),
          [kind, form](benchmark::State& state) { SheetAgainstXxd(state, form, false, kind); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(200);
    }
  }
  return true;
}();

// Each form, written over the old file and made anew.
const bool kSpriteSheetsRegistered = [] {
  using Run = void (*)(benchmark::State&, const char*);
  const struct {
    const char* name;
    Run run;
  } kinds[] = {{"SpriteSheet/", SpriteSheet}, {"SpriteSheetNewFile/", SpriteSheetNewFile}};
  for (const auto& kind : kinds) {
    for (const char* form : {"asm", "const", "c", "bin"}) {
      benchmark::RegisterBenchmark((std::string(kind.name) + form).c_str(), kind.run, form)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(200);
    }
  }
  return true;
}();

// xxd's own throughput without its start-up: 2.4 MB through one process.
void XxdStream(benchmark::State& state) {
  testsupport::TempDir dir;
  std::string big;
  const auto raw = RawBytes();
  for (int i = 0; i < 100; ++i) big.append(raw.begin(), raw.end());
  testsupport::WriteFile(dir / "big.bin", big);
  for (auto _ : state) state.SetIterationTime(RunXxd(dir / "big.bin", dir / "big.txt"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(big.size()));
}
BENCHMARK(XxdStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The emitter over a block of 24000 values into a real file, as Brakto writes its largest one:
// `write` puts the values into the emitter.
template <typename Write>
void Emitting(benchmark::State& state, Write write) {
  testsupport::TempDir dir;
  const auto raw = RawBytes();
  const std::string path = dir / "out.pas";
  srcgen::Emitter e;
  platform::ClearIoLatch();
  for (auto _ : state) {
    state.PauseTiming();
    e = srcgen::Emitter{};
    if (!e.T.Create(path)) std::abort();
    state.ResumeTiming();
    write(e, raw);
    state.PauseTiming();
    if (!e.T.Close()) std::abort();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}

// Value by value, as the dialogue's procedure is written.
void WriteDb(benchmark::State& state) {
  Emitting(state, [](srcgen::Emitter& e, const auto& raw) {
    srcgen::OpenBlock(e);
    for (int i = 0; i < kValues; ++i) {
      if (i == kValues - 1) e.LastOne = true;
      srcgen::WriteDb(e, raw[static_cast<size_t>(i)]);
    }
  });
}
BENCHMARK(WriteDb)->Unit(benchmark::kMicrosecond);

// The whole block in one call, as the forms write a piece.
void WriteBlock(benchmark::State& state) {
  Emitting(state, [](srcgen::Emitter& e, const auto& raw) {
    srcgen::WriteBlock(e, srcgen::kDbLayout, raw);
  });
}
BENCHMARK(WriteBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
