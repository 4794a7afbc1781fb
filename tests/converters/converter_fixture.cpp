/*
 * Drives a converter through its dialogue on a pseudo-terminal and takes apart the text it
 * produces. Answer goes through the prompts in turn, with WaitAfter searching the session's output
 * from an offset that moves forward, and sends a reply once the program is reading keys.
 * WritePicture makes an input picture out of Pixel's values, and DataBlock collects numbers from
 * text split by Lines. RunWithoutTerminal covers the case where no dialogue is possible.
 */
#include "tests/converters/converter_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/eventually.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/spawn.h"

namespace convtest {

const std::vector<std::string> kBraktoPrompts = {
    "Pcx Filename...........: ", "Pascal Filename........: ", "Picture procedure......: ",
    "X1 Coord (left)........: ", "Y1 Coord (up)..........: ", "X2 Coord (right).......: ",
    "Y2 Coord (down)........: "};
const std::vector<std::string> kTrimbelPrompts = {
    "Pcx Filename...........: ", "Pascal Filename........: ", "Palette procedure......: "};

// On success `seen` moves just past the match, so a prompt shown twice is not matched twice at the
// same place. On failure it stays where it was.
bool WaitAfter(testsupport::PtySession& session, const std::string& text, size_t& seen) {
  size_t at = std::string::npos;
  const bool found = testsupport::Eventually([&] {
    at = session.Output().find(text, seen);
    if (at == std::string::npos) session.ReadFor(std::chrono::milliseconds(5));
    return at != std::string::npos;
  });
  if (found) seen = at + text.size();
  return found;
}

// `order` holds indexes into `prompts`, for dialogues that repeat or skip one: {0, 0, 1} expects
// the first prompt twice. Empty means the listed order; otherwise it needs an entry for each
// answer.
void Answer(testsupport::PtySession& session, const std::vector<std::string>& prompts,
            const std::vector<std::string>& answers, const std::vector<size_t>& order) {
  size_t seen = 0;
  for (size_t i = 0; i < answers.size(); ++i) {
    const std::string& prompt = prompts[order.empty() ? i : order[i]];
    if (!WaitAfter(session, prompt, seen) || !session.WaitForKeysAtOnce()) {
      ADD_FAILURE() << "no prompt \"" << prompt << "\" with a line read behind it\n"
                    << session.Output();
      return;
    }
    session.Send(answers[i] + "\r");
  }
}

// The product of the 16-pixel block numbers keeps the pattern from being a plain slope. Pixel(20,
// 40) is 60 + 280 + 1 * 2 = 342, which the mask brings to 86.
uint8_t Pixel(int x, int y) {
  return static_cast<uint8_t>((x * 3 + y * 7 + (x / 16) * (y / 16)) & 255);
}

void WritePicture(const std::string& path) {
  testsupport::PcxWriter writer;
  writer.Lines(320, 200, Pixel).Palette(testsupport::TestPalette()).Write(path);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF at the end: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

Block DataBlock(const std::string& text) {
  Block block;
  for (const auto& line : Lines(text)) {
    if (line.rfind("Db ", 0) != 0) continue;
    if (line.back() != ';') ADD_FAILURE() << "data line not closed: " << line;
    int count = 0;
    size_t pos = 3;
    // Stops at an "E" too, so that a closing word after the last comma never reaches stoi.
    while (pos < line.size() && line[pos] != ';' && line[pos] != 'E') {
      const size_t end = line.find_first_of(",;", pos);
      block.values.push_back(std::stoi(line.substr(pos, end - pos)));
      ++count;
      pos = end + 1;
    }
    block.per_line.push_back(count);
  }
  return block;
}

ProcessResult RunWithoutTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::vector<std::string>& env) {
  testsupport::TempDir dir;
  const std::string out = dir / "stdout", err = dir / "stderr";
  testsupport::ProgramStart start;
  start.args = args;
  start.cwd = cwd;
  start.env = env;
  start.files = {{"/dev/null", 0, O_RDONLY},
                 {out, 1, O_WRONLY | O_CREAT | O_TRUNC},
                 {err, 2, O_WRONLY | O_CREAT | O_TRUNC}};
  // Pending output is flushed first, so a forked child does not inherit a copy of it.
  std::fflush(nullptr);
  // A session of its own has no controlling terminal.
  const pid_t pid = testsupport::Spawn(start, [] { setsid(); });
  ProcessResult result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) result.code = testsupport::ExitCodeOf(status);
  result.out = testsupport::ReadFile(out);
  result.err = testsupport::ReadFile(err);
  return result;
}

std::string DataPath(const std::string& name) {
  return std::string(VGAPAS_CONVERTER_DATA) + "/" + name;
}

}  // namespace convtest
