// The loader's file steps as the system sees them: the system calls one load makes on the picture,
// by its name or by its descriptor, traced by strace around a program that makes one load.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/spawn.h"
#include "tests/support/strace.h"
#include "tests/vgaunit/fresh_run.h"

namespace vgaunit_test {
namespace {

using testsupport::PcxWriter;

// The name of a traced call, the look at a file's status by any of its calls named "fstat".
std::string CallName(const std::string& line) {
  std::string name = line.substr(0, line.find('('));
  for (const char* stat : {"fstat", "newfstatat", "fstatat64", "statx", "stat", "lstat"}) {
    if (name == stat) return "fstat";
  }
  return name;
}

// The calls of the trace in `trace` that name `path` or use the descriptor its last open gave.
std::vector<std::string> CallsOnPicture(const std::string& trace, const std::string& path) {
  std::vector<std::string> calls;
  std::string fd;  // the descriptor of the picture, while it is open
  const std::string all = testsupport::ReadFile(trace);
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find('\n', at), all.size());
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    const size_t paren = line.find('(');
    if (paren == std::string::npos) continue;
    const bool by_name = line.find("\"" + path + "\"") != std::string::npos;
    const bool by_fd = !fd.empty() && line.compare(paren + 1, fd.size() + 1, fd + ",") == 0;
    const bool closes = !fd.empty() && line.compare(paren + 1, fd.size() + 1, fd + ")") == 0;
    if (!by_name && !by_fd && !closes) continue;
    calls.push_back(CallName(line));
    if (closes) fd.clear();
    const size_t result = line.rfind("= ");
    if (by_name && line.starts_with("open") && result != std::string::npos &&
        line[result + 2] != '-') {
      fd = line.substr(result + 2, line.find_first_not_of("0123456789", result + 2) - result - 2);
    }
  }
  return calls;
}

struct FileStepsCase {
  const char* name;
  PcxWriter picture;
  bool written;      // the picture is there; else no file has its name
  bool probe_first;  // the look that judges the picture first, its open file handed to the load
  std::vector<std::string> calls;
  int exit_code;  // 1: the load latched a failure
};

void PrintTo(const FileStepsCase& c, std::ostream* os) {
  *os << c.name;
}

PcxWriter Picture(bool trailer, uint8_t manufacturer = 10) {
  testsupport::PcxHeaderFields h = HeaderFor(320, 200, 320);
  h.Manufacturer = manufacturer;
  PcxWriter pcx(h);
  pcx.Lines(320, 200, Pattern);
  if (trailer) pcx.Palette(testsupport::TestPalette());
  return pcx;
}

class FileSteps : public FreshRun, public ::testing::WithParamInterface<FileStepsCase> {};

// One open, one look at the file's status (which gives both its identity and its size), one read
// of the whole picture, header, lines and trailer, and one close: nothing asks the system twice.
// After the look that judges the picture the load opens nothing again; it only asks whether the
// name still leads to the same file, unchanged.
TEST_P(FileSteps, AreOneOpenOneStatusOneReadOneClose) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  const FileStepsCase& c = GetParam();
  const std::string path = dir_ / "picture.pcx";
  if (c.written) c.picture.Write(path, -1);
  const std::string trace = dir_ / "trace";
  testsupport::ProgramStart start;
  start.args = testsupport::Traced(trace, "%file,%desc", {}, false);
  start.args.emplace_back(VGAPAS_LOAD_PICTURE);
  if (c.probe_first) start.args.emplace_back("--probe-first");
  start.args.push_back(path);
  const pid_t pid = testsupport::Spawn(start, [] {});
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(testsupport::ExitCodeOf(status), c.exit_code);
  EXPECT_EQ(CallsOnPicture(trace, path), c.calls) << testsupport::ReadFile(trace);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FileSteps,
    ::testing::Values(
        FileStepsCase{
            "WithTrailer", Picture(true), true, false, {"openat", "fstat", "pread64", "close"}, 0},
        FileStepsCase{"WithoutTrailer",
                      Picture(false),
                      true,
                      false,
                      {"openat", "fstat", "pread64", "close"},
                      0},
        // The header test closes the file; what the load asks of it after that asks nothing of
        // the system.
        FileStepsCase{"RejectedHeader",
                      Picture(true, 11),
                      true,
                      false,
                      {"openat", "fstat", "pread64", "close"},
                      1},
        FileStepsCase{"Missing", Picture(true), false, false, {"openat"}, 1},
        // The second look at the file's status is the one at its name, which tells the load that
        // the file the look read is still the one it names.
        FileStepsCase{"AfterTheLook",
                      Picture(true),
                      true,
                      true,
                      {"openat", "fstat", "pread64", "fstat", "close"},
                      0}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace vgaunit_test
