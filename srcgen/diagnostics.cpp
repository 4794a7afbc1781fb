/*
 * Turns the failure held in the I/O latch into a message for the user and ends the run with it.
 * CheckPicture sorts a failed load by the latch, the file's size and the header the loader left;
 * OutputFailureText words a failed output file. Both need the latch as the failure left it, so
 * they must run before EndWithMessage, which clears it and then uses it to learn whether the
 * console took the message.
 */
#include "srcgen/diagnostics.h"

#include <unistd.h>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "vgaunit/vgaunit.h"

namespace srcgen {

namespace {

constexpr int32_t kHeaderSize = 128;
// One marker byte and 256 colours of three bytes: 1 + 768.
constexpr int32_t kTrailerSize = 769;

// The picture file's size, probed apart from the load. -1 when it cannot be had.
int32_t ProbeSize(std::string_view name) {
  platform::BinaryFile file;
  file.Open(name);
  // With -1 both size tests in CheckPicture are passed over, and the header or the latched reason
  // decides.
  if (!file.IsOpen()) return -1;
  const int32_t size = file.Size();
  file.Discard();
  return size;
}

void WriteStandardError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    // Gives up quietly, as there is no further place to report to.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string PictureFileText(std::string_view PcxFile) {
  return "The picture file \"" + std::string(PcxFile) + "\"";
}

PictureCheck CheckPicture(std::string_view PcxFile) {
  if (!platform::IoLatched()) return {};
  // A copy, not a reference: ProbeSize opens the file again, and the message must still give the
  // load's own failure.
  const platform::IoFailure failure = platform::IoLatchFailure();
  const auto& header = vgaunit::unit.Header;
  const bool header_accepted = header.Manufacturer == 10 && header.Encoding == 1;

  if (failure.action == "open") {
    if (failure.error == platform::kErrNoName) {
      return {PictureOutcome::Failed, "No picture file name was given."};
    }
    return {PictureOutcome::Failed, PictureFileText(PcxFile) + " cannot be opened: " +
                                        platform::IoReasonText(failure.error) + "."};
  }
  const int32_t size = ProbeSize(PcxFile);
  // Tested ahead of the header: a file of 100 bytes is called too short, whatever those bytes are.
  if (size >= 0 && size < kHeaderSize) {
    return {PictureOutcome::Failed, PictureFileText(PcxFile) + " is too short to hold a header (" +
                                        std::to_string(size) + " bytes, a PCX header has 128)."};
  }
  if (!header_accepted) {
    return {PictureOutcome::Failed, PictureFileText(PcxFile) + " is not a PCX picture."};
  }
  // The one failure a picture without a trailer meets: the marker read before its start.
  if (size >= 0 && size < kTrailerSize && failure.action == "read" &&
      failure.error == platform::kErrFileEndsEarly && !vgaunit::unit.PaletteFound) {
    // The caller may go on without a palette, so the latch must not keep this failure. A file of
    // 500 bytes with an accepted header ends here.
    platform::ClearIoLatch();
    return {PictureOutcome::NoTrailer, {}};
  }
  return {PictureOutcome::Failed, PictureFileText(PcxFile) + " cannot be read: " +
                                      platform::IoReasonText(failure.error) + "."};
}

std::string OutputFailureText(std::string_view PasFile) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  const std::string what = PasFile.empty() ? std::string("The standard output")
                                           : "The Pascal file \"" + std::string(PasFile) + "\"";
  // Any action other than "create" is worded as a failed write.
  const char* verb = failure.action == "create" ? " cannot be created: " : " cannot be written: ";
  return what + verb + platform::IoReasonText(failure.error) + ".";
}

void EndWithMessage(std::string_view message, int code) {
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  // Cleared before writing, so that a latch set afterwards means the console failed and the
  // message has to go to the standard error.
  platform::ClearIoLatch();
  platform::console::WriteLn(message);
  platform::console::WriteLn();
  if (platform::IoLatched()) WriteStandardError(std::string(message) + "\n");
  platform::EndRun(code);
}

void EndWithConsoleFailure(std::string_view program) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  // Any action other than "open" and "write" is worded as a failed read.
  const char* verb = failure.action == "open"    ? "opened"
                     : failure.action == "write" ? "written"
                                                 : "read";
  WriteStandardError(std::string(program) + ": the console (the controlling terminal) cannot be " +
                     verb + ": " + platform::IoReasonText(failure.error) + ".\n");
  platform::EndRun(kExitFailed);
}

}  // namespace srcgen
