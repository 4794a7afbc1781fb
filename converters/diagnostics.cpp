/*
 * Turns a refusal or a latched I/O failure into the run's last message and ends the run through
 * platform::EndRun. End chooses the channel by front.quiet: a dialogue gets the refusal's ready
 * line on the console, a quiet run gets a line put together from program, file and reason. The I/O
 * latch is shared state here: OutputFailure and EndWithConsoleFailure take their reason from it,
 * while EndWithMessage clears it, so a reason has to be read before End is called.
 */
#include "converters/diagnostics.h"

#include "converters/frontend.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/write_all.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace {

// front.tool is null until StartRun has set it; a message before that still needs a name.
const char* ProgramOf() {
  return front.tool != nullptr ? front.tool->name : platform::ProgramName();
}

void EndWithMessage(std::string_view message, int code) {
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  // Cleared so that a failure found latched after the flush belongs to this message and not to an
  // earlier write.
  platform::ClearIoLatch();
  platform::console::WriteLn(message);
  platform::console::WriteLn();
  platform::console::Flush();  // a console that fails now still has the message told
  if (platform::IoLatched()) platform::WriteStandardError(std::string(message) + "\n");
  platform::EndRun(code);
}

}  // namespace

Refusal OutputFailure(const std::string& PasFile) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  return Refusal::OfOutput(
      PasFile,
      std::string(failure.action == "create" ? "cannot be created: " : "cannot be written: ") +
          platform::IoReasonText(failure.error));
}

void End(const Refusal& r) {
  // Does not come back: EndWithMessage ends the run, so the lines below serve the quiet run.
  if (!front.quiet) EndWithMessage(r.line, r.code);
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  std::string text = std::string(ProgramOf()) + ": ";
  if (!r.file.empty()) text += r.file + ": ";
  text += r.reason + "\n";
  if (r.usage) text += std::string("Try '") + ProgramOf() + " --help'.\n";
  platform::WriteStandardError(text);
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
  platform::WriteStandardError(line + ".\n");
  platform::EndRun(kExitFailed);
}

}  // namespace converters
