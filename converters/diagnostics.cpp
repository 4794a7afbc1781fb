#include "converters/diagnostics.h"

#include <unistd.h>

#include "converters/frontend.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace {

const char* ProgramOf() {
  return front.tool != nullptr ? front.tool->name : platform::ProgramName();
}

void EndWithMessage(std::string_view message, int code) {
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  platform::ClearIoLatch();
  platform::console::WriteLn(message);
  platform::console::WriteLn();
  if (platform::IoLatched()) WriteStandardError(std::string(message) + "\n");
  platform::EndRun(code);
}

}  // namespace

void WriteStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string PictureFileText(std::string_view PcxFile) {
  return "The picture file \"" + std::string(PcxFile) + "\"";
}

Refusal RefusePicture(const std::string& PcxFile, const std::string& reason) {
  return {true, PictureFileText(PcxFile) + " " + reason + ".", PcxFile, reason, kExitFailed, false};
}

Refusal CheckLoad(const std::string& PcxFile) {
  const vgaunit::LoadReport& load = vgaunit::unit.Load;
  const platform::IoFailure failure =
      platform::IoLatched() ? platform::IoLatchFailure() : platform::IoFailure{};
  if (!load.opened) {
    return RefusePicture(PcxFile, "cannot be opened: " + platform::IoReasonText(load.open_error));
  }
  if (!load.header_read) {
    return RefusePicture(PcxFile, "is too short to hold a header (" + std::to_string(load.size) +
                                      " bytes, a PCX header has 128)");
  }
  if (!load.header_accepted) return RefusePicture(PcxFile, "is not a PCX picture");
  // The trailer's probe in a file too short for one is no failure: the trailer is looked at below.
  if (platform::IoLatched() && failure.error != platform::kErrFileEndsEarly) {
    return RefusePicture(PcxFile, "cannot be read: " + platform::IoReasonText(failure.error));
  }
  platform::ClearIoLatch();
  return {};
}

Refusal OutputFailure(const std::string& PasFile) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  const std::string what =
      PasFile.empty() ? std::string("The standard output") : "The Pascal file \"" + PasFile + "\"";
  const std::string reason =
      std::string(failure.action == "create" ? "cannot be created: " : "cannot be written: ") +
      platform::IoReasonText(failure.error);
  return {true,
          what + " " + reason + ".",
          PasFile.empty() ? "standard output" : PasFile,
          reason,
          kExitFailed,
          false};
}

void End(const Refusal& r) {
  if (!front.quiet) EndWithMessage(r.line, r.code);
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  std::string text = std::string(ProgramOf()) + ": ";
  if (!r.file.empty()) text += r.file + ": ";
  text += r.reason + "\n";
  if (r.usage) text += std::string("Try '") + ProgramOf() + " --help'.\n";
  WriteStandardError(text);
  platform::EndRun(r.code);
}

void EndWithConsoleFailure(std::string_view program) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  const char* verb = failure.action == "open"    ? "opened"
                     : failure.action == "write" ? "written"
                                                 : "read";
  std::string line = std::string(program) + ": the console (the controlling terminal) cannot be " +
                     verb + ": " + platform::IoReasonText(failure.error);
  // No terminal at all: a run can do without one when every answer is an option.
  if (failure.action == "open") {
    line.append("; give every answer as an option to run without one (see '")
        .append(program)
        .append(" --help')");
  }
  WriteStandardError(line + ".\n");
  platform::EndRun(kExitFailed);
}

}  // namespace converters
