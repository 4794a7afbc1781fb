// What the converter tests share: the fixture picture, reading a generated file back, and the
// expected files kept beside their inputs in data/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace convtest {

// The prompts of the two dialogues, in their order.
extern const std::vector<std::string> kBraktoPrompts;
extern const std::vector<std::string> kTrimbelPrompts;

// Waits for `text` to appear behind position `seen` of the output, and moves `seen` past it.
bool WaitAfter(testsupport::PtySession& session, const std::string& text, size_t& seen);

// Answers each prompt as it appears, once the line editor has the terminal: typed earlier, the
// answer would be echoed by the terminal itself and its Ctrl-C turned into a signal. `order`, when
// given, names the prompt (an index into `prompts`) of each answer, for answers refused and asked
// again; else answer i goes to prompt i.
void Answer(testsupport::PtySession& session, const std::vector<std::string>& prompts,
            const std::vector<std::string>& answers, const std::vector<size_t>& order = {});

// The pixel of the picture the in-process tests write: every column and row differ.
uint8_t Pixel(int x, int y);
// Writes that 320 x 200 picture with the writer's test palette to `path`.
void WritePicture(const std::string& path);

// The lines of a generated file, without their CR LF (an error is recorded when a line lacks it).
std::vector<std::string> Lines(const std::string& text);
// The values of the data lines ("Db " ... ";") in file order, and the number of values per line.
struct Block {
  std::vector<int> values;
  std::vector<int> per_line;
};
Block DataBlock(const std::string& text);

// A program run as a build runs it: no controlling terminal (a session of its own), the standard
// input on /dev/null, headless, the standard output and error kept; `env` as for ProgramStart.
struct ProcessResult {
  int code = -1;  // the exit code, or 128 + the signal
  std::string out;
  std::string err;
};
ProcessResult RunWithoutTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                 const std::vector<std::string>& env = {});

// A file of the test data folder.
std::string DataPath(const std::string& name);

}  // namespace convtest
