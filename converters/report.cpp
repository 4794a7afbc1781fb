#include "converters/report.h"

#include <string>
#include <string_view>

#include "converters/quoting.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/write_all.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace {

namespace console = platform::console;

// The console's text is shown on the text screen: a refusal after the picture went up takes the
// display back first.
void BackToText() {
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
}

[[noreturn]] void OnConsole(std::string_view message, int code) {
  BackToText();
  platform::ClearIoLatch();
  console::WriteLn(message);
  console::WriteLn();
  console::Flush();  // a console that fails now still has the message told
  if (platform::IoLatched()) platform::WriteStandardError(std::string(message) + "\n");
  platform::EndRun(code);
}

// The picture converter's own words for a rectangle over its size limit, in a dialogue.
[[noreturn]] void TooLargeOnConsole(int code) {
  console::WriteLn("Your picture is larger than 24k. Pascal doesn't allow statements with sizes");
  console::WriteLn("bigger than 24k. You should split up your picture in several parts...");
  console::WriteLn();
  console::WriteLn("Sorry, but you can't continue here...");
  console::WriteLn();
  platform::EndRun(code);
}

[[noreturn]] void OnStandardError(const Run& run, const Refusal& r) {
  std::string text = std::string(run.tool.name) + ": ";
  if (!r.file.empty()) text += r.file + ": ";
  text += r.reason + "\n";
  if (r.usage) text += std::string("Try '") + run.tool.name + " --help'.\n";
  platform::WriteStandardError(text);
  platform::EndRun(r.code);
}

}  // namespace

void Warn(const Run& run, const std::string& file, const std::string& reason) {
  const std::string text = QuotedName(file) + ": warning: " + reason;
  if (!run.quiet) {
    console::WriteLn(text);
    return;
  }
  platform::WriteStandardError(std::string(run.tool.name) + ": " + text + "\n");
}

void Report(const Run& run, const Refusal& r) {
  switch (r.kind) {
    case RefusalKind::kConsole:
    case RefusalKind::kAnswersMissing:
    case RefusalKind::kNoDisplay:
      OnStandardError(run, r);
    case RefusalKind::kSize:
      if (!run.quiet) TooLargeOnConsole(r.code);
      break;
    default:
      if (!run.quiet) OnConsole(r.line, r.code);
      break;
  }
  BackToText();
  OnStandardError(run, r);
}

}  // namespace converters
