// A program run under strace, as the tests that count or fault a run's system calls start it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

constexpr const char* kStrace = "/usr/bin/strace";

// The start of a command line that traces what follows it into `trace`: the system calls that
// `calls` names (strace's -e trace=), then each of `more` as a further -e (an inject=...,
// abbrev=none); with `children`, its children's too, each line led by its process's number. A
// sanitizer build's leak checker cannot work under ptrace: it stays out of the traced run.
inline std::vector<std::string> Traced(const std::string& trace, const std::string& calls,
                                       std::initializer_list<std::string> more = {},
                                       bool children = true) {
  std::vector<std::string> command = {kStrace, "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                      "-o",    trace, "-e", "trace=" + calls};
  if (children) command.insert(command.begin() + 1, "-f");
  for (const std::string& option : more) {
    command.emplace_back("-e");
    command.push_back(option);
  }
  return command;
}

}  // namespace testsupport
