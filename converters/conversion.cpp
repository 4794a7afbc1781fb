#include "converters/conversion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "converters/checks.h"
#include "converters/dialogue.h"
#include "converters/options.h"
#include "converters/report.h"
#include "converters/source.h"
#include "platform/binary_file.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/write_all.h"

namespace converters {

namespace {

// The off-screen surface, where the picture was loaded.
Pixels SurfacePixels() {
  return {platform::TheMachine().memory.Segment(platform::kOffscreenSegment),
          static_cast<int32_t>(platform::kSurfaceWidth),
          static_cast<int32_t>(platform::kSurfaceHeight), platform::kSurfaceWidth};
}

// The picture at its own size.
Pixels ImagePixels(const pictures::Image& image) {
  return {image.indices.data(), image.width, image.rows_decoded, static_cast<size_t>(image.width)};
}

// The preview of the rectangle that holds every piece, as far as it lies on the screen: a sheet
// larger than the screen shows its top-left 320 x 200.
void Preview(const Conversion& s) {
  const int16_t right = std::min<int16_t>(s.x2, platform::kSurfaceWidth - 1);
  const int16_t bottom = std::min<int16_t>(s.y2, platform::kSurfaceHeight - 1);
  if (s.x1 > right || s.y1 > bottom) return;
  CopyRowsToScreen(s.x1, s.y1, right, bottom);
}

// A name in a make rule as gcc writes it: a space or tab behind a backslash, "$" doubled, "#"
// behind a backslash.
std::string MakeWord(const std::string& name) {
  std::string word;
  for (const char c : name) {
    if (c == ' ' || c == '\t' || c == '#') word += '\\';
    if (c == '$') word += '$';
    word += c;
  }
  return word;
}

// Where -MD writes the rule: -MF's file, else the output's name with ".d" for its extension.
std::string DependencyFileName(const Request& request, const std::string& PasFile) {
  if (!request.dependency_file.empty()) return request.dependency_file;
  const size_t slash = PasFile.rfind('/');
  const size_t dot = PasFile.rfind('.');
  const bool extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? PasFile.substr(0, dot) : PasFile) + ".d";
}

// The rule of -MD: the output, then every file the run read (the picture, the palette, each flag
// file); behind it an empty rule for each of those, so that make goes on when one is removed.
std::string DependencyRule(const Request& request, const std::string& PcxFile,
                           const std::string& PasFile) {
  std::vector<std::string> inputs;
  if (PcxFile != "-") inputs.push_back(PcxFile);
  if (request.palette.set) inputs.push_back(request.palette.value);
  inputs.insert(inputs.end(), request.flag_files.begin(), request.flag_files.end());
  std::string rule = MakeWord(PasFile.empty() ? std::string("-") : PasFile) + ":";
  for (const std::string& input : inputs) rule.append(" ").append(MakeWord(input));
  rule += "\n";
  for (const std::string& input : inputs) rule.append("\n").append(MakeWord(input)).append(":\n");
  return rule;
}

// The dependency file, complete before the output takes its place (a temporary file renamed, as
// the output is).
void WriteDependencies(const Run& run, const Conversion& s) {
  const std::string name = DependencyFileName(run.request, s.PasFile);
  if (s.PasFile.empty() && run.request.dependency_file.empty()) {
    Report(run,
           Refusal::OfDependencyFile("-", "has no name: give -MF FILE for the standard output"));
  }
  if (const auto failed = WriteWholeFile(name, DependencyRule(run.request, s.PcxFile, s.PasFile))) {
    Report(run, Refusal::OfDependencyFile(name, *failed));
  }
}

// Up to `size` bytes of `fd` from `offset` (a positioned read) or from where it stands (`offset`
// negative) into `into`, as many as there are: fewer only at the end; -1 when a read failed.
ssize_t ReadUpTo(int fd, char* into, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = offset < 0
                          ? ::read(fd, into + got, size - got)
                          : ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// --check: what the target holds beside the text the run would write (in `text_fd`, `size`
// bytes), both read a block at a time, so that neither is ever held whole. The first line that
// differs is named, counted from 1; a target that cannot be read further ends where it stops.
std::optional<Refusal> Compared(const std::string& PasFile, int text_fd, off_t size) {
  const int old_fd = ::open(PasFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (old_fd < 0) return Refusal::OfCheck(PasFile, "is missing: nothing to compare");
  constexpr size_t kBlock = 64 * 1024;
  std::vector<char> text(kBlock);
  std::vector<char> old(kBlock);
  int64_t line = 1;  // the line of the text where the block begins
  std::optional<Refusal> refusal;
  for (off_t at = 0;; at += static_cast<off_t>(kBlock)) {
    const ssize_t n = ReadUpTo(text_fd, text.data(), kBlock, at);
    if (n < 0 || (n < static_cast<ssize_t>(kBlock) && at + n < size)) {
      refusal = Refusal::OfCheck(PasFile, "cannot be compared: the text was lost");
      break;
    }
    const ssize_t m = std::max<ssize_t>(ReadUpTo(old_fd, old.data(), kBlock, -1), 0);
    const auto both = static_cast<size_t>(std::min(n, m));
    const auto differ =
        std::mismatch(text.begin(), text.begin() + static_cast<ptrdiff_t>(both), old.begin());
    line += std::count(text.begin(), differ.first, '\n');
    if (differ.first != text.begin() + static_cast<ptrdiff_t>(both) || n != m) {
      refusal = Refusal::OfCheck(
          PasFile, "differs from what would be written, first at line " + std::to_string(line));
      break;
    }
    if (n < static_cast<ssize_t>(kBlock)) break;  // the text's end, the target's too
  }
  ::close(old_fd);
  return refusal;
}

// --check: the text written into an anonymous file in memory, then compared; the target is never
// opened for writing.
void CheckFile(const Converter& c, const Run& run, Conversion& s,
               const srcgen::PieceSource& pieces) {
  srcgen::Emitter& e = s.emitter;
  const int fd = ::memfd_create("check", MFD_CLOEXEC);
  if (fd < 0 || !e.T.Create("/proc/self/fd/" + std::to_string(fd))) FailOutput(run, e, s.PasFile);
  c.Write(run, e, pieces);
  if (platform::IoLatched() || !e.T.Close()) FailOutput(run, e, s.PasFile);
  const off_t size = ::lseek(fd, 0, SEEK_END);
  vgaunit::VideoMode(platform::kModeText);
  const std::optional<Refusal> r = Compared(s.PasFile, fd, size);
  ::close(fd);
  if (r) Report(run, *r);
}

// -v: each piece's name, size (and the converter's word on its place) and where its values begin
// among all written.
void TellPieces(const Converter& c, const Run& run, const srcgen::PieceSource& pieces) {
  uint64_t offset = 0;
  size_t i = 0;
  std::string lines;
  pieces.ForEach([&](const srcgen::Piece& piece) {
    lines += std::string(run.tool.name) + ": " + piece.name + ": ";
    if (piece.width > 0) {
      lines +=
          std::to_string(piece.width) + "x" + std::to_string(piece.height) + c.PlaceOf(i) + ", ";
    }
    lines +=
        std::to_string(piece.values.size()) + " bytes at offset " + std::to_string(offset) + "\n";
    offset += piece.values.size();
    ++i;
    // Written a few KiB at a time, so that the lines of many pieces are never held together.
    if (lines.size() >= 4096) {
      platform::WriteStandardError(lines);
      lines.clear();
    }
  });
  platform::WriteStandardError(lines);
}

// The generated file: created once the picture is shown, from what its check found the name to
// stand for, then every piece in the form asked for.
void WriteFile(const Converter& c, const Run& run, Conversion& s, const Pixels& pixels,
               const platform::OutputTarget& output) {
  srcgen::Emitter& e = s.emitter;
  const Checked<srcgen::PieceSource> pieces = c.Pieces(run, pixels);
  if (pieces.refused()) Report(run, pieces.refusal());
  if (run.request.check) {
    CheckFile(c, run, s, pieces.value());
    return;
  }
  if (run.request.dependencies) WriteDependencies(run, s);
  if (!e.T.Create(output)) FailOutput(run, e, s.PasFile);
  c.Write(run, e, pieces.value());
  FinishConversion(run, e, s.PasFile);
  c.AfterWrite(run, pixels);
  if (run.request.verbose) TellPieces(c, run, pieces.value());
}

}  // namespace

std::optional<std::string> WriteWholeFile(const std::string& name, std::string_view text) {
  platform::TextFile file;
  bool written = file.Create(name);
  if (written) {
    file.Write(text);
    written = !platform::IoLatched() && file.Close();
  }
  if (written) return std::nullopt;
  const platform::IoFailure& failure = platform::IoLatchFailure();
  std::string reason =
      std::string(failure.action == platform::IoAction::kCreate ? "cannot be created: "
                                                                : "cannot be written: ") +
      platform::IoReasonText(failure.error);
  file.Abandon();
  return reason;
}

void Converter::AnswerRest(const Run& /*run*/, const Picture& /*picture*/) const {
  Conversion& s = state();
  s.x1 = 0;
  s.y1 = 0;
  s.x2 = static_cast<int16_t>(platform::kSurfaceWidth - 1);
  s.y2 = static_cast<int16_t>(platform::kSurfaceHeight - 1);
}

void Converter::Write(const Run& run, srcgen::Emitter& e, const srcgen::PieceSource& pieces) const {
  const Conversion& s = state();
  srcgen::WriteSourceNamed(e, run.request.form, variant(), s.PcxFile,
                           s.ProcName.empty() ? std::string_view("Data") : s.ProcName, pieces);
}

void StartConversion(const Converter& c) {
  c.Start();
  vgaunit::StartRun();
}

int RunConverter(const Converter& c, int argc, char** argv) {
  StartConversion(c);
  ParsedArguments parsed = ParseArguments(c.tool(), argc, argv);
  if (parsed.exit_code) return *parsed.exit_code;
  Run run(c.tool(), std::move(parsed.given));
  return platform::RunProgram(c.tool().name, [&c, &run] {
    if (const std::optional<Refusal> r = OpenFrontEnd(run)) Report(run, *r);
    RunConversion(c, run);
  });
}

void RunConversion(const Converter& c, Run& run) {
  Conversion& s = c.state();
  platform::AtRunEnd(c.OutputAbandoner(), nullptr);

  WriteBanner(run);

  // A converter that writes only the palette reads a 256-colour PCX's header and trailer alone.
  vgaunit::unit.BlockFile.SetReadAhead(c.NeedsPixels() ? platform::BinaryFile::kReadAheadSize
                                                       : static_cast<size_t>(vgaunit::kHeaderSize));
  const Picture picture = AnswerPicture(run, s.PcxFile);
  const platform::OutputTarget output = AnswerPascalFile(run, s.PasFile, picture);
  if (NameNeeded(run.request)) AnswerProcName(run, s.ProcName);
  c.AnswerRest(run, picture);

  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  // A quiet run without --show has no display: nobody sees the picture or its preview.
  const bool seen = PictureSeen(run);
  // Onto a palette, the pixels of the rectangle that holds every piece must be its colours; for
  // Trimbel, the picture as the screen shows it: the same rule for both converters.
  std::vector<pictures::Region> checked;
  if (run.tool.rectangle || run.request.palette.set) checked.push_back({s.x1, s.y1, s.x2, s.y2});
  // Only a 256-colour PCX whose palette alone is wanted is read with the read-ahead cut short:
  // another format, read again where a refusal names a colour, reads as every picture does.
  if (seen || c.NeedsPixels() || picture.kind != PictureKind::kSeed) {
    vgaunit::unit.BlockFile.SetReadAhead(platform::BinaryFile::kReadAheadSize);
  }
  // The colour table only where someone sees it or the converter reads it; the picture looked at
  // again where a person could have changed it since its check (a dialogue's prompts, a pick).
  LoadNeeds needs;
  needs.lines = seen || c.NeedsPixels();
  needs.shown = seen;
  needs.colours = seen || c.NeedsColourTable(run);
  needs.waited = !run.quiet || run.request.pick;
  const Checked<LoadedPicture> load = LoadAnyPicture(run.request, run.source, s.PcxFile, picture,
                                                     checked, needs, vgaunit::unit.BlockFile);
  if (load.refused()) Report(run, load.refusal());
  const LoadedPicture& loaded = load.value();
  platform::ClearIoLatch();  // what failed on the picture is the report's
  if (auto r = CheckLoad(run.tool, run.request, s.PcxFile, picture, loaded.report)) {
    Report(run, *r);
  }
  if (auto r = c.CheckLoad(run, loaded.report)) Report(run, *r);
  if (auto r = MapOntoPalette(run.request, run.source, s.PcxFile, picture, loaded, checked,
                              needs.colours)) {
    Report(run, *r);
  }
  if (needs.colours) RoundColourTable(run.request, run.source, picture, loaded);

  if (seen) Preview(s);
  WriteFile(c, run, s, loaded.image != nullptr ? ImagePixels(*loaded.image) : SurfacePixels(),
            output);
}

}  // namespace converters
