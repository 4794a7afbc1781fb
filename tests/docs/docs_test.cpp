// The manual pages through the formatters a reader's man uses, and the README's Makefile run as
// the README prints it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::RunWithoutTerminal;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempDir;

// A program found when the tests were configured; an empty path fails the test that needs it.
std::string Tool(const char* path, const char* package) {
  std::string found = path;
  if (found.empty() || found.ends_with("-NOTFOUND")) {
    ADD_FAILURE() << package << " is not installed (scripts/setup.sh installs it)";
    return "";
  }
  return found;
}

struct Linter {
  const char* name;
  std::vector<std::string> (*command)(const std::string& page);
};

// Each reads one page and must say nothing at all: no warning, no style remark.
const Linter kLinters[] = {
    {"groff",
     [](const std::string& page) -> std::vector<std::string> {
       return {Tool(GROFF, "groff"), "-ww", "-z", "-man", page};
     }},
    {"mandoc",
     [](const std::string& page) -> std::vector<std::string> {
       return {Tool(MANDOC, "mandoc"), "-Tlint", page};
     }},
    {"man",
     [](const std::string& page) -> std::vector<std::string> {
       return {Tool(MAN, "man-db"), "--warnings=w", "-l", page};
     }},
};

struct PageCase {
  const char* page;
  const Linter* linter;
};

std::vector<PageCase> PageCases() {
  std::vector<PageCase> cases;
  for (const char* page : {"brakto", "trimbel", "testvorn"}) {
    for (const Linter& linter : kLinters) cases.push_back({page, &linter});
  }
  return cases;
}

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.page << " through " << c.linter->name;
}

class ManPage : public testing::TestWithParam<PageCase> {};

TEST_P(ManPage, FormatsWithoutAWord) {
  const std::string page = SourcePath("docs/man/" + std::string(GetParam().page) + ".1");
  const auto command = GetParam().linter->command(page);
  if (command[0].empty()) return;
  const auto run =
      RunWithoutTerminal(command, "", {"LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  // mandoc's lint writes its findings to the standard output; the formatters write nothing there
  // but the page.
  const std::string linter = GetParam().linter->name;
  if (linter == "mandoc") {
    EXPECT_EQ(run.out, "");
  } else if (linter == "man") {
    EXPECT_NE(run.out.find("SYNOPSIS"), std::string::npos) << "no page rendered:\n" << run.out;
    // At MANWIDTH=80 every line fits in 80 columns (counted in characters, not bytes).
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      size_t columns = 0;
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, testing::ValuesIn(PageCases()),
                         [](const testing::TestParamInfo<PageCase>& p) {
                           return std::string(p.param.page) + "_" + p.param.linter->name;
                         });

// The text of the README's first code block that begins with `fence`, without the fences.
std::string ReadmeBlock(const std::string& fence) {
  const std::string readme = ReadFile(SourcePath("README.md"));
  const auto start = readme.find("```" + fence + "\n");
  if (start == std::string::npos) return "";
  const auto body = start + fence.size() + 4;
  const auto end = readme.find("```", body);
  return end == std::string::npos ? "" : readme.substr(body, end - body);
}

// The README's line that runs its Makefile with the programs of build/bin, split into words.
std::vector<std::string> ReadmeMakeLine() {
  const std::string readme = ReadFile(SourcePath("README.md"));
  const auto start = readme.find("\nmake BRAKTO=");
  if (start == std::string::npos) return {};
  const std::string line = readme.substr(start + 1, readme.find('\n', start + 1) - start - 1);
  std::vector<std::string> words;
  size_t from = 0;
  while (from < line.size()) {
    const auto space = line.find(' ', from);
    const auto to = space == std::string::npos ? line.size() : space;
    if (to > from) words.push_back(line.substr(from, to - from));
    from = to + 1;
  }
  return words;
}

// A copy of testvorn/ with the README's Makefile and the picture, and build/bin beside it where
// the README's line expects it.
struct SampleFolder {
  TempDir root;
  std::string testvorn = root / "testvorn";
  SampleFolder() {
    mkdir(testvorn.c_str(), 0755);
    mkdir((root / "build").c_str(), 0755);
    EXPECT_EQ(symlink(VGAPAS_BIN_DIR, (root / "build/bin").c_str()), 0);
    testsupport::WriteFile(testvorn + "/logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
    const std::string makefile = ReadmeBlock("make");
    EXPECT_NE(makefile.find("all:"), std::string::npos) << makefile;
    EXPECT_EQ(makefile, ReadFile(SourcePath("testvorn/Makefile")))
        << "the README's Makefile is not testvorn/Makefile";
    testsupport::WriteFile(testvorn + "/Makefile", makefile);
  }
};

struct MakeCase {
  const char* name;
  bool readme_line;  // the README's line; else a bare `make` with build/bin on PATH
};

void PrintTo(const MakeCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadmeMakefile : public testing::TestWithParam<MakeCase> {};

TEST_P(ReadmeMakefile, MakesTheCommittedFiles) {
  const std::string make = Tool(MAKE, "make");
  if (make.empty()) return;
  SampleFolder folder;
  std::vector<std::string> command{make};
  std::vector<std::string> env;
  if (GetParam().readme_line) {
    const auto line = ReadmeMakeLine();
    ASSERT_GE(line.size(), 3u) << "the README has no line that runs make from build/bin";
    command.insert(command.end(), line.begin() + 1, line.end());
  } else {
    env.push_back(std::string("PATH=") + VGAPAS_BIN_DIR + ":/usr/bin:/bin");
  }
  const auto run = RunWithoutTerminal(command, folder.testvorn, env);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* file : {"LOGO.PAS", "LOGOPAL.PAS"}) {
    EXPECT_EQ(ReadFile(folder.testvorn + "/" + file),
              ReadFile(SourcePath(std::string("testvorn/") + file)))
        << file << " differs from the committed one";
  }
  // Made once, nothing is left to do.
  const auto again = RunWithoutTerminal(command, folder.testvorn, env);
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("Nothing to be done for 'all'"), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, ReadmeMakefile,
                         testing::Values(MakeCase{"ReadmeLine", true},
                                         MakeCase{"InstalledOnPath", false}),
                         [](const testing::TestParamInfo<MakeCase>& p) { return p.param.name; });

// The options a program's usage lists, and those its completion offers, sorted: every "--name",
// and every "-x" that stands alone ("[-o FILE]", "-o, --output", "the -n name").
std::set<std::string> Options(const std::string& text) {
  const auto letter = [&](size_t at) {
    return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0;
  };
  std::set<std::string> options;
  for (size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '[') continue;
    if (text.compare(at, 2, "--") == 0) {
      size_t end = at + 2;
      while (end < text.size() &&
             (std::islower(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-')) {
        ++end;
      }
      if (end > at + 2) options.insert(text.substr(at, end - at));
      at = end;
    } else if (letter(at + 1) && !letter(at + 2) && text[at + 2] != '-') {
      options.insert(text.substr(at, 2));
    }
  }
  return options;
}

// Every option a program's --help lists is completed, and nothing else: the completion the build
// made from the converters' option table, against what the programs built from it say.
TEST(Completion, OffersTheOptionsOfEachProgramsUsage) {
  const std::string bash = Tool(BASH, "bash");
  if (bash.empty()) return;
  TempDir dir;
  for (const char* program : {"brakto", "trimbel", "testvorn"}) {
    const auto help = RunWithoutTerminal({testsupport::BinPath(program), "--help"}, dir.path());
    ASSERT_EQ(help.code, 0) << program;
    const auto offered = RunWithoutTerminal(
        {bash, "-c", "source \"$0\" && _vgapas_options \"$1\"", COMPLETION, program}, dir.path());
    ASSERT_EQ(offered.code, 0) << offered.err;
    const std::set<std::string> listed = Options(help.out);
    EXPECT_TRUE(listed.contains("--help") && listed.contains("-h")) << program;
    EXPECT_EQ(Options(offered.out), listed) << program;
  }
}

// The README's first command in a copy of the source tree's testvorn/, its sample dialogue
// answered as the README prints it: the file it writes is the committed one, so the tree stays
// as it was.
TEST(ReadmeSample, AnsweredAsPrintedRemakesTheCommittedFile) {
  const std::string readme = ReadFile(SourcePath("README.md"));
  ASSERT_NE(readme.find("scripts/setup.sh && cd testvorn && ../build/bin/brakto\n"),
            std::string::npos)
      << "the README's first command";
  const auto heading = readme.find("### The sample, answered");
  ASSERT_NE(heading, std::string::npos);
  const auto block = readme.find("```\n", heading) + 4;
  const std::string dialogue = readme.substr(block, readme.find("```", block) - block);
  std::vector<std::string> answers;
  for (const std::string& prompt : convtest::kBraktoPrompts) {
    const auto at = dialogue.find(prompt);
    ASSERT_NE(at, std::string::npos) << prompt;
    const auto from = at + prompt.size();
    answers.push_back(dialogue.substr(from, dialogue.find('\n', from) - from));
  }
  ASSERT_NE(dialogue.find("Picture size:..........: 11124 bytes"), std::string::npos);

  SampleFolder folder;
  testsupport::PtyOptions options;
  options.args = {folder.root / "build/bin/brakto"};  // ../build/bin/brakto from testvorn/
  options.cwd = folder.testvorn;
  testsupport::PtySession session(options);
  convtest::Answer(session, convtest::kBraktoPrompts, answers);
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_NE(session.Output().find("Picture size:..........: 11124 bytes"), std::string::npos)
      << session.Output();
  EXPECT_EQ(ReadFile(folder.testvorn + "/" + answers[1]),
            ReadFile(SourcePath("testvorn/LOGO.PAS")));
  const auto files = testsupport::ListDir(folder.testvorn);
  EXPECT_EQ(files, (std::vector<std::string>{"LOGO.PAS", "Makefile", "logo.pcx"}));
}

// Every script of the source tree answers --help on the standard output with its usage and exit
// status 0, writing nothing: no file in the folder it is run in, none changed beside the script.
// The setup script runs with an empty PATH, so that a --help it did not answer could install and
// build nothing.
std::vector<std::string> Scripts() {
  std::vector<std::string> scripts;
  namespace fs = std::filesystem;
  const fs::path root = SourcePath("");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name.starts_with("build"))) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && (name.ends_with(".py") || name.ends_with(".sh"))) {
      scripts.push_back(fs::relative(it->path(), root).string());
    }
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

// The latest change of any file in `folder`, its subfolders included.
std::filesystem::file_time_type Latest(const std::string& folder) {
  std::filesystem::file_time_type latest{};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) latest = std::max(latest, entry.last_write_time());
  }
  return latest;
}

TEST(Scripts, AnswerHelpWritingNothing) {
  const std::vector<std::string> scripts = Scripts();
  EXPECT_GE(scripts.size(), 9u);
  for (const std::string& script : scripts) {
    TempDir dir;
    const std::string path = SourcePath(script);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const auto before = Latest(folder);
    const bool shell = script.ends_with(".sh");
    const auto run =
        shell ? RunWithoutTerminal({"/bin/bash", path, "--help"}, dir.path(), {"PATH=/nonexistent"})
              : RunWithoutTerminal({"/usr/bin/python3", path, "--help"}, dir.path());
    EXPECT_EQ(run.code, 0) << script << "\n" << run.err;
    const std::string name = std::filesystem::path(script).filename().string();
    EXPECT_NE(run.out.find(shell ? "scripts/setup.sh tools" : "usage: " + name), std::string::npos)
        << script << "\n"
        << run.out;
    EXPECT_TRUE(testsupport::ListDir(dir.path()).empty()) << script << " wrote a file";
    EXPECT_EQ(Latest(folder), before) << script << " changed a file beside it";
  }
}

// The README's line that installs the package, run by sh as root and as a user, with stand-ins of
// id, sudo and dpkg that write down how they were called: sudo only for a user.
TEST(ReadmeInstallLine, SudoOnlyWhenNotRoot) {
  const std::string readme = ReadFile(SourcePath("README.md"));
  const auto at = readme.find("dpkg -i build/vgapas_1.0_");
  ASSERT_NE(at, std::string::npos);
  const auto start = readme.rfind('\n', at) + 1;
  const std::string line = readme.substr(start, readme.find('\n', at) - start);
  TempDir dir;
  const std::string stubs = dir / "stubs";
  mkdir(stubs.c_str(), 0755);
  const auto stub = [&](const std::string& name, const std::string& body) {
    testsupport::WriteFile(stubs + "/" + name, "#!/bin/sh\n" + body);
    chmod((stubs + "/" + name).c_str(), 0755);
  };
  const std::string log = dir / "calls";
  stub("id", "echo \"$FAKE_UID\"\n");
  stub("sudo", "echo \"sudo $*\" >>" + log + "\nexec \"$@\"\n");
  stub("dpkg",
       "if [ \"$1\" = --print-architecture ]; then echo amd64; exit 0; fi\n"
       "echo \"dpkg $*\" >>" +
           log + "\n");
  for (const auto& [uid, calls] :
       {std::pair<const char*, const char*>{"0", "dpkg -i build/vgapas_1.0_amd64.deb\n"},
        {"1000",
         "sudo dpkg -i build/vgapas_1.0_amd64.deb\ndpkg -i build/vgapas_1.0_amd64.deb\n"}}) {
    unlink(log.c_str());
    const auto run = RunWithoutTerminal({"/bin/sh", "-c", line}, dir.path(),
                                        {"PATH=" + stubs, std::string("FAKE_UID=") + uid});
    EXPECT_EQ(run.code, 0) << line << "\n" << run.err;
    EXPECT_EQ(ReadFile(log), calls) << "uid " << uid << ": " << line;
  }
}

}  // namespace
