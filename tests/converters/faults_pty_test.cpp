// What the real brakto does to the files and the terminal it is given, through a pseudo-terminal
// with the picture screen on: every kind of output target, a FIFO as the picture, a write that
// fails, every signal that ends the process, a stop and continuation by job control, and a closed
// standard output. Each case checks the exit code and the message, every file of the folder (kind,
// links, mode, owner, extended attributes, and the bytes of what was not to be written), and the
// terminal as it was. Beside them the same for quiet runs started by a shell: the output named as
// a descriptor, the standard output that is the picture, names at the file system's limits, writers
// of one file at once, a huge file, and which files are synced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/sanitizers.h"
#include "tests/support/strace.h"

namespace {

using convtest::DataPath;
using convtest::kBraktoPrompts;
using convtest::WaitAfter;
using testsupport::BinPath;
using testsupport::kAddressSanitizer;
using testsupport::ListDir;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kOld = "old text\r\n";
const std::string kRect = "picture.rect-100-50-110-60";

// Answers the picture converter's prompts from `first` on, in turn or in `order`.
void Answer(PtySession& session, const std::vector<std::string>& answers, size_t first = 0,
            const std::vector<size_t>& order = {}) {
  const std::vector<std::string> prompts(kBraktoPrompts.begin() + static_cast<ptrdiff_t>(first),
                                         kBraktoPrompts.end());
  convtest::Answer(session, prompts, answers, order);
}

std::vector<std::string> Answers(const std::string& picture, const std::string& pascal,
                                 std::vector<std::string> rect = {"100", "50", "110", "60"}) {
  std::vector<std::string> a = {picture, pascal, "Picture"};
  a.insert(a.end(), rect.begin(), rect.end());
  return a;
}

// A colour terminal with a person at it: the picture is shown on the alternate screen.
PtyOptions Brakto(const TempDir& dir) {
  PtyOptions options;
  options.args = {BinPath("brakto")};
  options.cwd = dir.path();
  options.env = {"TERM=xterm-256color"};
  return options;
}

// ---- What a folder holds ------------------------------------------------------------------------

struct Entry {
  mode_t mode = 0;  // kind and permissions
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  std::string bytes;                          // a regular file's
  std::map<std::string, std::string> xattrs;  // its extended attributes (an ACL among them)
};

std::map<std::string, std::string> ExtendedAttributes(const std::string& path) {
  std::map<std::string, std::string> attrs;
  std::string names(65536, '\0');
  const ssize_t listed = llistxattr(path.c_str(), names.data(), names.size());
  for (size_t at = 0; listed > 0 && at < static_cast<size_t>(listed);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size >= 0) attrs[name] = value.substr(0, static_cast<size_t>(size));
  }
  return attrs;
}

std::map<std::string, Entry> Snapshot(const std::string& folder) {
  std::map<std::string, Entry> entries;
  for (const auto& name : ListDir(folder)) {
    struct stat st = {};
    const std::string path = std::string(folder).append("/").append(name);
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e{st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_ino, {}, {}};
    if (S_ISREG(st.st_mode)) e.bytes = ReadFile(path);
    if (!S_ISLNK(st.st_mode)) e.xattrs = ExtendedAttributes(path);
    entries[name] = e;
  }
  return entries;
}

// Everything as it was, but the files named in `written`, which hold the bytes given there now
// (and for a replaced file, a new inode).
void ExpectFolder(const std::map<std::string, Entry>& before,
                  const std::map<std::string, Entry>& after,
                  const std::map<std::string, std::string>& written) {
  std::vector<std::string> names_before;
  std::vector<std::string> names_after;
  names_before.reserve(before.size());
  names_after.reserve(after.size());
  for (const auto& [name, e] : before) names_before.push_back(name);
  for (const auto& [name, e] : after) names_after.push_back(name);
  EXPECT_EQ(names_after, names_before) << "nothing left behind, nothing taken away";
  for (const auto& [name, b] : before) {
    if (!after.contains(name)) continue;
    SCOPED_TRACE(name);
    const Entry& a = after.at(name);
    EXPECT_EQ(a.mode, b.mode) << "kind and mode";
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.gid, b.gid);
    EXPECT_EQ(a.links, b.links);
    EXPECT_EQ(a.xattrs, b.xattrs) << "extended attributes";
    if (written.contains(name)) {
      EXPECT_EQ(a.bytes, written.at(name));
    } else {
      EXPECT_EQ(a.inode, b.inode);
      EXPECT_TRUE(a.bytes == b.bytes) << "changed";
    }
  }
}

// The same, each of the files named in `written` holding `text`.
void ExpectFolder(const std::map<std::string, Entry>& before,
                  const std::map<std::string, Entry>& after,
                  const std::vector<std::string>& written, const std::string& text) {
  std::map<std::string, std::string> bytes;
  for (const auto& name : written) bytes[name] = text;
  ExpectFolder(before, after, bytes);
}

// The terminal as the program found it: its settings, the normal screen, the cursor shown.
void ExpectTerminalAsFound(const PtySession& session) {
  struct termios now = {};
  ASSERT_EQ(tcgetattr(session.master(), &now), 0);
  const struct termios& found = session.StartSettings();
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_EQ(std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc), 0);
  const std::string& out = session.Output();
  const auto entered = out.rfind("\x1b[?1049h");
  if (entered != std::string::npos) {
    EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "the picture screen left";
  }
  const auto hidden = out.rfind("\x1b[?25l");
  if (hidden != std::string::npos) {
    EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "the cursor shown";
  }
}

// ---- The fault table ----------------------------------------------------------------------------

struct Fault {
  const char* name;
  bool needs_root;
  // Makes the files of the case in the folder (the picture is there already); false: skip.
  std::function<bool(const TempDir&)> make;
  std::vector<std::string> answers;
  int code;
  std::string message;
  std::vector<std::string> written;  // the entries that get the generated text
  const char* reader = nullptr;      // a FIFO to hold open for reading while the run writes it
  std::vector<size_t> order = {};    // the prompt of each answer, when one is asked again
  bool another_user = false;         // run as user and group 4321, not as the test's user
};

// The picture named first is refused; the real one follows at the same prompt.
const std::vector<size_t> kPictureAgainOrder = {0, 0, 1, 2, 3, 4, 5, 6};
std::vector<std::string> PictureAgain(const std::string& refused) {
  std::vector<std::string> a = Answers("picture.pcx", "out.pas");
  a.insert(a.begin(), refused);
  return a;
}
void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

// The Pascal file named first is refused; the standard output (the terminal) follows at the same
// prompt.
const std::vector<size_t> kPascalAgainOrder = {0, 1, 1, 2, 3, 4, 5, 6};
std::vector<std::string> PascalAgain(const std::string& refused) {
  std::vector<std::string> a = Answers("picture.pcx", refused);
  a.insert(a.begin() + 2, "");
  return a;
}

bool Old(const TempDir& dir, const char* name) {
  WriteFile(dir / name, kOld);
  return true;
}

// A folder anyone may write in, with the sticky bit, and in it a file of user 8765 that anyone may
// write: only its owner, the folder's owner or root may put another file in its place.
bool StickyFolderWithAnotherUsersFile(const TempDir& d) {
  return chmod(d.path().c_str(), 01777) == 0 && Old(d, "out.pas") &&
         chown((d / "out.pas").c_str(), 8765, 8765) == 0 &&
         chmod((d / "out.pas").c_str(), 0666) == 0;
}

const std::string kWritten = "Succesfully converted!";

// A picture of another format written by Pillow into the folder: `save` is Python on `im`, the
// picture drawn, and `path`.
bool Pillow(const TempDir& d, const std::string& name, const std::string& save) {
  const std::string program =
      "from PIL import Image\nim = Image.new(\"P\", (40, 30), 1)\n"
      "im.putpalette([0, 0, 0, 255, 0, 0])\npath = \"" +
      (d / name) + "\"\n" + save;
  WriteFile(d / "make.py", program);
  const bool made = std::system(("/usr/bin/python3 '" + (d / "make.py") + "'").c_str()) == 0;
  std::remove((d / "make.py").c_str());
  return made;
}

const Fault kFaults[] = {
    {"SymlinkTarget",
     false,
     [](const TempDir& d) {
       return Old(d, "real.pas") && symlink("real.pas", (d / "out.pas").c_str()) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"real.pas"}},
    {"HardLinkedTarget",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && link((d / "out.pas").c_str(), (d / "other.pas").c_str()) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas", "other.pas"}},
    {"FifoTargetWithAReader",
     false,
     [](const TempDir& d) { return mkfifo((d / "out.fifo").c_str(), 0644) == 0; },
     Answers("picture.pcx", "out.fifo"),
     0,
     kWritten,
     {},
     "out.fifo"},
    {"FifoTargetWithoutAReader",
     false,
     [](const TempDir& d) { return mkfifo((d / "out.fifo").c_str(), 0644) == 0; },
     Answers("picture.pcx", "out.fifo"),
     2,
     "The Pascal file \"out.fifo\" cannot be created: nothing reads from it.",
     {}},
    {"DeviceTarget",
     true,
     [](const TempDir& d) {
       return mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     },
     Answers("picture.pcx", "null"),
     0,
     kWritten,
     {}},
    {"Mode0640Target",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && chmod((d / "out.pas").c_str(), 0640) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas"}},
    {"AnotherOwnersTarget",
     true,
     [](const TempDir& d) {
       return Old(d, "out.pas") && chown((d / "out.pas").c_str(), 4321, 8765) == 0 &&
              chmod((d / "out.pas").c_str(), 0664) == 0;
     },
     Answers("picture.pcx", "out.pas"),
     0,
     kWritten,
     {"out.pas"}},
    // A picture that is no file is refused as soon as it is named, never blocks, and the
    // question comes again.
    {"FifoAsPicture",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && mkfifo((d / "in.pcx").c_str(), 0644) == 0;
     },
     PictureAgain("in.pcx"),
     0,
     "The picture file \"in.pcx\" is not a regular file.",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    // The other formats' refusals in the dialogue: one line, and the question again.
    {"DamagedPngAsPicture",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") &&
              Pillow(d, "in.png",
                     "import io\nf = io.BytesIO(); im.save(f, \"PNG\"); b = f.getvalue()\n"
                     "open(path, \"wb\").write(b[: len(b) - 20])");
     },
     PictureAgain("in.png"),
     0,
     "The picture file \"in.png\" is a damaged PNG picture: ",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    {"TruecolourPngAsPicture",
     false,
     [](const TempDir& d) {
       return Old(d, "out.pas") && Pillow(d, "in.png", "im.convert(\"RGB\").save(path)");
     },
     PictureAgain("in.png"),
     0,
     "The picture file \"in.png\" is a truecolour PNG picture (8 bits a channel) without a "
     "palette of its own; it is converted only onto one (--palette FILE).",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    {"PcxLayoutNotReadAsPicture",
     false,
     [](const TempDir& d) {
       std::string pcx = ReadFile(DataPath("picture.pcx"));
       pcx[3] = 2;   // 2 bits per pixel
       pcx[65] = 2;  // in 2 planes
       WriteFile(d / "in.pcx", pcx);
       return Old(d, "out.pas");
     },
     PictureAgain("in.pcx"),
     0,
     "The picture file \"in.pcx\" is a PCX picture of a layout that is not read (2 bits per "
     "pixel, 2 planes;",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    {"FolderAsPicture",
     false,
     [](const TempDir& d) { return Old(d, "out.pas") && mkdir((d / "in.pcx").c_str(), 0755) == 0; },
     PictureAgain("in.pcx"),
     0,
     "The picture file \"in.pcx\" cannot be opened: Is a directory.",
     {"out.pas"},
     nullptr,
     kPictureAgainOrder},
    // Refused at its prompt, before the picture is shown, not by the rename after it.
    {"StickyFolderRefusesAtThePrompt",
     true,
     StickyFolderWithAnotherUsersFile,
     PascalAgain("out.pas"),
     0,
     "The Pascal file \"out.pas\" cannot be created: Operation not permitted.",
     {},
     nullptr,
     kPascalAgainOrder,
     true},
};

class FaultTable : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTable, LeavesFilesAndTerminalRight) {
  const Fault& f = GetParam();
  if (f.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_TRUE(f.make(dir)) << std::strerror(errno);
  int reader = -1;
  if (f.reader != nullptr) {
    reader = open((dir / f.reader).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  const auto before = Snapshot(dir.path());
  PtyOptions options = Brakto(dir);
  if (f.another_user) {
    options.args = {"/usr/bin/setpriv", "--reuid=4321", "--regid=4321", "--clear-groups",
                    BinPath("brakto")};
  }
  PtySession session(options);
  Answer(session, f.answers, 0, f.order);
  EXPECT_EQ(session.Wait(), f.code) << session.Output();
  EXPECT_NE(session.Output().find(f.message), std::string::npos) << session.Output();
  const std::string text = ReadFile(DataPath(kRect + ".pas"));
  ExpectFolder(before, Snapshot(dir.path()), f.written, text);
  if (reader >= 0) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    close(reader);
    EXPECT_EQ(got, text) << "through the FIFO";
  }
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Targets, FaultTable, ::testing::ValuesIn(kFaults),
                         [](const auto& item) { return std::string(item.param.name); });

// A picture that changes between its prompt and its load is refused at the load with what
// changed, never converted: the file named now another one, a header that the check would refuse,
// a header or a size not as the check found them.
struct PictureChange {
  const char* name;
  std::function<bool(const TempDir&)> change;  // false: the change could not be made
  std::string reason;
};
void PrintTo(const PictureChange& c, std::ostream* os) {
  *os << c.name;
}

std::string PictureWith(size_t at, std::vector<uint8_t> bytes) {
  std::string picture = ReadFile(DataPath("picture.pcx"));
  for (size_t i = 0; i < bytes.size(); ++i) picture[at + i] = static_cast<char>(bytes[i]);
  return picture;
}

const size_t kPictureSize = ReadFile(DataPath("picture.pcx")).size();

class PictureChangedAfterItsPrompt : public ::testing::TestWithParam<PictureChange> {};

TEST_P(PictureChangedAfterItsPrompt, IsRefusedAtTheLoad) {
  const PictureChange& c = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_TRUE(Old(dir, "out.pas"));
  PtySession session(Brakto(dir));
  const std::vector<std::string> answers = Answers("picture.pcx", "out.pas");
  Answer(session, {answers.front()});
  size_t seen = 0;
  ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[1], seen)) << session.Output();
  ASSERT_TRUE(c.change(dir)) << std::strerror(errno);
  const auto before = Snapshot(dir.path());
  Answer(session, std::vector<std::string>(answers.begin() + 1, answers.end()), 1);
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find("The picture file \"picture.pcx\" " + c.reason + "."),
            std::string::npos)
      << session.Output();
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureChangedAfterItsPrompt,
    ::testing::Values(
        PictureChange{"AnotherFileMovedOverIt",
                      [](const TempDir& d) {
                        WriteFile(d / "copy.pcx", ReadFile(DataPath("picture.pcx")));
                        return rename((d / "copy.pcx").c_str(), (d / "picture.pcx").c_str()) == 0;
                      },
                      "is another file now than when it was checked"},
        PictureChange{"ThreePlanesWrittenOverIt",
                      [](const TempDir& d) {
                        std::string p = PictureWith(3, {4});  // bits per pixel
                        p[65] = 3;                            // planes
                        WriteFile(d / "picture.pcx", p);
                        return true;
                      },
                      "is not a 256-colour picture (4 bits per pixel, 3 planes; 8 bits with 1 "
                      "plane are needed)"},
        PictureChange{"HeaderChangedInPlace",
                      [](const TempDir& d) {
                        WriteFile(d / "picture.pcx", PictureWith(8, {0x3E, 0x01}));  // Xmax 318
                        return true;
                      },
                      "has changed since it was checked: its header is another"},
        PictureChange{
            "CutShort",
            [](const TempDir& d) { return truncate((d / "picture.pcx").c_str(), 20000) == 0; },
            "has changed since it was checked: " + std::to_string(kPictureSize) +
                " bytes then, 20000 now"}),
    [](const auto& item) { return std::string(item.param.name); });

// A PNG, which its check decodes whole, moved over after its prompt is refused at the load as a
// PCX is: a person could have changed it, so the name is looked at again.
TEST(Faults, PngMovedOverAfterItsPromptIsRefusedAtTheLoad) {
  TempDir dir;
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && /usr/bin/python3 -c 'from PIL import Image\n" +
                         "im = Image.open(\"" + DataPath("picture.pcx") +
                         "\")\nim.save(\"picture.png\"); im.save(\"copy.png\")'")
                            .c_str()),
            0);
  PtySession session(Brakto(dir));
  const std::vector<std::string> answers = Answers("picture.png", "out.pas");
  Answer(session, {answers.front()});
  size_t seen = 0;
  ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[1], seen)) << session.Output();
  ASSERT_EQ(rename((dir / "copy.png").c_str(), (dir / "picture.png").c_str()), 0);
  const auto before = Snapshot(dir.path());
  Answer(session, std::vector<std::string>(answers.begin() + 1, answers.end()), 1);
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find(
                "The picture file \"picture.png\" is another file now than when it was checked."),
            std::string::npos)
      << session.Output();
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

// The output's name looked at by its check stands for the file written only while its entry stays
// as the check found it: a file made there, a second name or a link put there, an old file removed
// or made read-only between the Pascal file's prompt and the write is written (or refused) as a
// run that met it at its prompt would.
struct TargetChange {
  const char* name;
  bool old_file;                               // out.pas is there at its prompt
  std::function<bool(const TempDir&)> change;  // false: the change could not be made
  int code;
  std::function<void(const TempDir&, const std::string& text)> expect;
};
void PrintTo(const TargetChange& c, std::ostream* os) {
  *os << c.name;
}

mode_t ModeOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class TargetChangedAfterItsPrompt : public ::testing::TestWithParam<TargetChange> {};

TEST_P(TargetChangedAfterItsPrompt, IsWrittenAsItIsNow) {
  const TargetChange& c = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  if (c.old_file) {
    ASSERT_TRUE(Old(dir, "out.pas"));
    ASSERT_EQ(chmod((dir / "out.pas").c_str(), 0640), 0);
  }
  PtySession session(Brakto(dir));
  const std::vector<std::string> answers = Answers("picture.pcx", "out.pas");
  Answer(session, {answers[0], answers[1]});
  size_t seen = 0;
  ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[2], seen)) << session.Output();
  ASSERT_TRUE(c.change(dir)) << std::strerror(errno);
  Answer(session, std::vector<std::string>(answers.begin() + 2, answers.end()), 2);
  EXPECT_EQ(session.Wait(), c.code) << session.Output();
  c.expect(dir, ReadFile(DataPath(kRect + ".pas")));
  for (const std::string& name : ListDir(dir.path())) {
    EXPECT_EQ(name.rfind(".vgapas-", 0), std::string::npos) << "a temporary file left: " << name;
  }
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TargetChangedAfterItsPrompt,
    ::testing::Values(
        TargetChange{"FileMadeThere", false,
                     [](const TempDir& d) {
                       return Old(d, "out.pas") && chmod((d / "out.pas").c_str(), 0604) == 0;
                     },
                     0,
                     [](const TempDir& d, const std::string& text) {
                       EXPECT_EQ(ReadFile(d / "out.pas"), text);
                       EXPECT_EQ(ModeOf(d / "out.pas") & 07777, 0604u) << "its mode kept";
                     }},
        TargetChange{"SecondNameMadeThere", false,
                     [](const TempDir& d) {
                       return Old(d, "other.pas") &&
                              link((d / "other.pas").c_str(), (d / "out.pas").c_str()) == 0;
                     },
                     0,
                     [](const TempDir& d, const std::string& text) {
                       EXPECT_EQ(ReadFile(d / "out.pas"), text);
                       EXPECT_EQ(ReadFile(d / "other.pas"), text) << "written in place";
                     }},
        TargetChange{"LinkMadeThere", false,
                     [](const TempDir& d) {
                       return Old(d, "real.pas") &&
                              symlink("real.pas", (d / "out.pas").c_str()) == 0;
                     },
                     0,
                     [](const TempDir& d, const std::string& text) {
                       EXPECT_TRUE(S_ISLNK(ModeOf(d / "out.pas"))) << "the link stays";
                       EXPECT_EQ(ReadFile(d / "real.pas"), text);
                     }},
        TargetChange{"OldFileRemoved", true,
                     [](const TempDir& d) { return unlink((d / "out.pas").c_str()) == 0; }, 0,
                     [](const TempDir& d, const std::string& text) {
                       EXPECT_EQ(ReadFile(d / "out.pas"), text);
                       EXPECT_EQ(ModeOf(d / "out.pas") & 07777, NewFileMode())
                           << "a new file's mode, not the one removed";
                     }},
        TargetChange{"OldFileMadeReadOnly", true,
                     [](const TempDir& d) { return chmod((d / "out.pas").c_str(), 0444) == 0; }, 2,
                     [](const TempDir& d, const std::string& /*text*/) {
                       EXPECT_EQ(ReadFile(d / "out.pas"), kOld);
                       EXPECT_EQ(ModeOf(d / "out.pas") & 07777, 0444u);
                     }}),
    [](const auto& item) { return std::string(item.param.name); });

// A small tmpfs at `path`, made there and unmounted when it goes; only root can mount one.
class SmallTmpfs {
 public:
  SmallTmpfs(std::string path, const char* options) : path_(std::move(path)) {
    mounted_ = mkdir(path_.c_str(), 0755) == 0 && geteuid() == 0 &&
               mount("tmpfs", path_.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A disk that fills up while a file with two names is written over in place: both names keep the
// old contents. A small tmpfs, mountable only by root.
TEST(Faults, FullDiskKeepsTheOldContentsOfAHardLinkedTarget) {
  TempDir dir;
  const SmallTmpfs tmpfs(dir / "small", "size=48k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string& small = tmpfs.path();
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(small + "/out.pas", kOld);
  ASSERT_EQ(link((small + "/out.pas").c_str(), (small + "/other.pas").c_str()), 0);
  // The rest of the disk taken: the old contents' block is all the room there is.
  {
    const int fill = open((small + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fill, 0);
    const std::string block(4096, 'f');
    while (write(fill, block.data(), block.size()) > 0) {
    }
    close(fill);
  }
  const auto before = Snapshot(small);
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", "small/out.pas", {"0", "0", "119", "199"}));
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find(
                "The Pascal file \"small/out.pas\" cannot be written: No space left on device."),
            std::string::npos)
      << session.Output();
  ExpectFolder(before, Snapshot(small), {}, "");
  ExpectTerminalAsFound(session);
}

// A disk with no room for one more file, and on it the file to replace: the answer is refused at
// its prompt, where the temporary file is tried, not after the picture. A tmpfs of two inodes (its
// root and the file), mountable only by root.
TEST(Faults, NoRoomForTheTemporaryFileIsRefusedAtThePrompt) {
  TempDir dir;
  const SmallTmpfs tmpfs(dir / "small", "size=64k,nr_inodes=2");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string& small = tmpfs.path();
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(small + "/out.pas", kOld);
  const auto before = Snapshot(small);
  PtySession session(Brakto(dir));
  Answer(session, PascalAgain("small/out.pas"), 0, kPascalAgainOrder);
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  const std::string& out = session.Output();
  const auto refused =
      out.find("The Pascal file \"small/out.pas\" cannot be created: No space left on device.");
  ASSERT_NE(refused, std::string::npos) << out;
  EXPECT_LT(refused, out.find("\x1b[?1049h")) << "before the picture";
  ExpectFolder(before, Snapshot(small), {}, "");
  ExpectTerminalAsFound(session);
}

// The same disk under a quiet run: one that shows nothing tries no temporary file at the check and
// meets the refusal when it creates the file after the load, one with --show tries it at the check;
// either way the one line and exit code are the same, and nothing is left behind.
class QuietNoRoom : public ::testing::TestWithParam<const char*> {};

convtest::ProcessResult Shell(const TempDir& dir, const std::string& command);

TEST_P(QuietNoRoom, IsTheSameRefusalWhereverItIsMet) {
  TempDir dir;
  const SmallTmpfs tmpfs(dir / "small", "size=64k,nr_inodes=2");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(tmpfs.path() + "/out.pas", kOld);
  const auto before = Snapshot(tmpfs.path());
  const convtest::ProcessResult r =
      Shell(dir, std::string("\"$B\" -o small/out.pas ") + GetParam() + " $R");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err, "brakto: small/out.pas: cannot be created: No space left on device\n");
  ExpectFolder(before, Snapshot(tmpfs.path()), {}, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, QuietNoRoom, ::testing::Values("", "--show"),
                         [](const auto& item) {
                           return std::string(*item.param == '\0' ? "ShowingNothing" : "Showing");
                         });

// ---- Signals
// --------------------------------------------------------------------------------------

class EndingSignal : public ::testing::TestWithParam<int> {};

// At a prompt, with a line half typed: the run ends by that very signal, the terminal as found.
TEST_P(EndingSignal, AtAPromptEndsByItWithTheTerminalRestored) {
  const int sig = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "out.pas", kOld);
  const auto before = Snapshot(dir.path());
  PtySession session(Brakto(dir));
  Answer(session, {"picture.pcx", "out.pas"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[2]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("half");
  ASSERT_TRUE(session.WaitFor("half"));
  ASSERT_EQ(kill(session.pid(), sig), 0);
  EXPECT_EQ(session.Wait(), 128 + sig);
  EXPECT_TRUE(session.Signalled());
  EXPECT_EQ(session.TermSignal(), sig);
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGRTMIN,
                                           SIGPIPE),
                         [](const auto& item) {
                           const char* name = sigabbrev_np(item.param);
                           return std::string(name != nullptr ? name : "RT");
                         });

// True once the FIFO read at `reader` holds all it can take (the run writing into it then waits),
// reading the terminal's output meanwhile.
testing::AssertionResult FifoFills(PtySession& session, int reader) {
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  int queued = 0;
  if (testsupport::Eventually([&] {
        session.ReadFor(std::chrono::milliseconds(5));
        return ioctl(reader, FIONREAD, &queued) == 0 && queued == capacity;
      })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "the FIFO holds " << queued << " of " << capacity << " bytes";
}

// While the picture is up and the text is being written (into a FIFO that is not read, so the
// write waits): the picture screen is left, the cursor shown, the terminal restored.
TEST(Faults, SignalWhileThePictureIsUp) {
  for (const int sig : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
    const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PtySession session(Brakto(dir));
    Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
    ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
    // The FIFO is full: the run waits in its write.
    ASSERT_TRUE(FifoFills(session, reader));
    ASSERT_EQ(kill(session.pid(), sig), 0);
    EXPECT_EQ(session.Wait(), 128 + sig);
    close(reader);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
    ExpectTerminalAsFound(session);
  }
}

// Each prompt is written with the terminal in the editor's mode already (no echo, no lines): a key
// typed as the prompt shows is echoed once, by the editor, not first by the terminal too. strace
// gives the order of the terminal's changes of mode and the prompts' writes.
TEST(Faults, EditorsModeIsTakenBeforeEachPrompt) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  const std::string trace = traces / "trace";
  options.args = testsupport::Traced(trace, "ioctl,write", {"abbrev=none"}, false);
  options.args.push_back(BinPath("brakto"));
  PtySession session(options);
  Answer(session, Answers("picture.pcx", "out.pas"));
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  const std::string all = ReadFile(trace);
  // Whether the terminal's last change of mode before `at` took the editor's (ICANON and ECHO off).
  const auto raw_before = [&all](size_t at) {
    const size_t set = all.rfind("TCSETS", at);
    if (set == std::string::npos) return false;
    const size_t end = all.find('\n', set);
    const std::string line = all.substr(set, end - set);
    const size_t lflag = line.find("c_lflag=");
    return lflag != std::string::npos && line.find("ICANON", lflag) == std::string::npos &&
           line.find("ECHO|", lflag) == std::string::npos &&
           line.find("ECHO}", lflag) == std::string::npos &&
           line.find("ECHO,", lflag) == std::string::npos;
  };
  for (const std::string& prompt : kBraktoPrompts) {
    const size_t at = all.find(prompt.substr(0, 12));
    ASSERT_NE(at, std::string::npos) << prompt << " in\n" << all;
    EXPECT_TRUE(raw_before(at)) << prompt << " in\n" << all;
  }
}

// A program fault at a prompt, with a line half typed (the terminal in raw input): the terminal is
// given back before the fault takes its default course. A sanitizer build reports faults with
// handlers of its own instead.

class FaultSignal : public ::testing::TestWithParam<int> {};

TEST_P(FaultSignal, AtAPromptGivesTheTerminalBack) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer takes program faults";
  const int sig = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "ulimit -c 0; exec \"$0\"", BinPath("brakto")};
  const auto before = Snapshot(dir.path());
  PtySession session(options);
  Answer(session, {"picture.pcx"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("half");
  ASSERT_TRUE(session.WaitFor("half"));
  ASSERT_EQ(kill(session.pid(), sig), 0);
  EXPECT_EQ(session.Wait(), 128 + sig);
  EXPECT_TRUE(session.Signalled());
  EXPECT_EQ(session.TermSignal(), sig);
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignal, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& item) { return std::string(sigabbrev_np(item.param)); });

// A program fault while the picture is up, the run waiting in its write into a FIFO nobody reads:
// the picture screen is left and the cursor shown, as after an ending signal.
class FaultWhileShown : public ::testing::TestWithParam<int> {};

TEST_P(FaultWhileShown, LeavesThePictureScreen) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer takes program faults";
  const int sig = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "ulimit -c 0; exec \"$0\"", BinPath("brakto")};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
  ASSERT_TRUE(FifoFills(session, reader));
  ASSERT_EQ(kill(session.pid(), sig), 0);
  EXPECT_EQ(session.Wait(), 128 + sig);
  EXPECT_EQ(session.TermSignal(), sig);
  close(reader);
  const std::string& out = session.Output();
  const auto entered = out.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", entered), std::string::npos) << "the picture screen left";
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultWhileShown, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS),
                         [](const auto& item) { return std::string(sigabbrev_np(item.param)); });

// SIGINT where no console is open (every answer given) ends the run as SIGTERM does, also while
// it waits in a write to a FIFO that is not read, given as the file or as the standard output.
struct QuietTarget {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const QuietTarget& t, std::ostream* os) {
  *os << t.name;
}

class QuietInterrupt : public ::testing::TestWithParam<QuietTarget> {};

TEST_P(QuietInterrupt, EndsAWaitingWriteBySigint) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyOptions options = Brakto(dir);
  options.args = GetParam().args;
  options.args.insert(options.args.begin() + 3, BinPath("brakto"));
  PtySession session(options);
  ASSERT_TRUE(FifoFills(session, reader)) << "the run waits in its write";
  ASSERT_EQ(kill(session.pid(), SIGINT), 0);
  EXPECT_EQ(session.Wait(), 128 + SIGINT) << session.Output();
  EXPECT_TRUE(session.Signalled());
  close(reader);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, QuietInterrupt,
    ::testing::Values(QuietTarget{"Fifo",
                                  {"/bin/bash", "-c",
                                   "exec \"$0\" -o out.fifo -n P -r 0,0,119,199 picture.pcx"}},
                      QuietTarget{"StandardOutput",
                                  {"/bin/bash", "-c",
                                   "exec \"$0\" -o - -n P -r 0,0,119,199 picture.pcx > out.fifo"}}),
    [](const auto& item) { return std::string(item.param.name); });

// Ctrl-C in the dialogue while the picture is up and the run waits in its write: the write ends,
// nothing is left, the "^C" comes on the normal screen, and the exit code is the break's.
TEST(Faults, CtrlCEndsAWriteThatWaits) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
  ASSERT_TRUE(FifoFills(session, reader));
  session.Send("\x03");
  EXPECT_EQ(session.Wait(), 255) << session.Output();
  close(reader);
  const std::string& out = session.Output();
  const auto left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the picture screen left";
  EXPECT_NE(out.find("^C", left), std::string::npos) << out.substr(left);
  EXPECT_EQ(out.find(kWritten), std::string::npos);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"out.fifo", "picture.pcx"}));
  ExpectTerminalAsFound(session);
}

// ---- Job control
// ---------------------------------------------------------------------------------

// The one child of process `parent`, once it has one; -1 if none comes.
pid_t ChildOf(pid_t parent) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  std::string children;
  if (!testsupport::Eventually([&] { return !(children = ReadFile(path)).empty(); })) return -1;
  return static_cast<pid_t>(std::stol(children));
}

// A stop at a prompt with a line half typed, in a shell with job control, then `fg`: while
// stopped, the terminal is as found; once continued, keys are read at once again with a single
// echo, the prompt and the half line are written anew, and the rest of the line completes it.
// The stop comes from outside (kill) or from the terminal's stop key typed at the prompt, which
// the line editor reads as a byte.
struct StopWay {
  const char* name;
  void (*stop)(PtySession& session, pid_t brakto);
};
void PrintTo(const StopWay& w, std::ostream* os) {
  *os << w.name;
}

class StopAtAPrompt : public ::testing::TestWithParam<StopWay> {};

TEST_P(StopAtAPrompt, AndContinue) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"<stopped $?>\"; read -r _; fg",
                  BinPath("brakto")};
  PtySession session(options);
  Answer(session, {"picture.pcx"});
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1]));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("ou");
  ASSERT_TRUE(session.WaitFor(kBraktoPrompts[1] + "ou"));
  const pid_t brakto = ChildOf(session.pid());
  ASSERT_GT(brakto, 0);
  GetParam().stop(session, brakto);
  ASSERT_TRUE(session.WaitFor("<stopped 148>")) << session.Output();
  {
    struct termios now = {};
    ASSERT_EQ(tcgetattr(session.master(), &now), 0);
    EXPECT_EQ(now.c_lflag, session.StartSettings().c_lflag) << "the terminal given back";
    EXPECT_EQ(now.c_iflag, session.StartSettings().c_iflag);
  }
  const size_t stopped_at = session.Output().size();
  session.Send("\r");  // the shell's read: then fg
  ASSERT_TRUE(session.WaitForKeysAtOnce()) << "raw input again";
  size_t seen = stopped_at;
  ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[1] + "ou", seen)) << "the line written anew\n"
                                                                  << session.Output();
  session.Send("t.pas\r");
  Answer(session, {"Picture", "100", "50", "110", "60"}, 2);
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath(kRect + ".pas")));
  const std::string after = session.Output().substr(stopped_at);
  const auto first = after.find("t.pas");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(after.find("t.pas", first + 1), std::string::npos) << "echoed once\n" << after;
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StopAtAPrompt,
    ::testing::Values(StopWay{"Signal", [](PtySession&, pid_t brakto) { kill(brakto, SIGTSTP); }},
                      StopWay{"CtrlZ", [](PtySession& session, pid_t) { session.Send("\x1a"); }}),
    [](const auto& item) { return std::string(item.param.name); });

// A stop while the picture is up (the run waiting in its write to a FIFO that is not read yet):
// the picture screen is left for the stop, and entered again and drawn whole after fg.
TEST(Faults, StopAndContinueWhileThePictureIsUp) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"<stopped $?>\"; read -r _; fg",
                  BinPath("brakto")};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", "out.fifo", {"0", "0", "119", "199"}));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up";
  ASSERT_TRUE(FifoFills(session, reader)) << "the run waits in its write";
  const pid_t brakto = ChildOf(session.pid());
  ASSERT_GT(brakto, 0);
  const size_t before_stop = session.Output().size();
  ASSERT_EQ(kill(brakto, SIGTSTP), 0);
  ASSERT_TRUE(session.WaitFor("<stopped 148>")) << session.Output();
  const std::string at_stop = session.Output().substr(before_stop);
  const auto left = at_stop.find("\x1b[?1049l");
  EXPECT_NE(left, std::string::npos) << "the picture screen left for the stop";
  EXPECT_LT(left, at_stop.find("<stopped")) << "before the shell wrote";
  const size_t stopped_at = session.Output().size();
  session.Send("\r");  // the shell's read: then fg
  size_t seen = stopped_at;
  ASSERT_TRUE(WaitAfter(session, "\x1b[?1049h", seen)) << "the picture screen again";
  // Read the FIFO to its end (the run's close), taking in the terminal's output meanwhile.
  std::string got;
  EXPECT_TRUE(testsupport::Eventually([&] {
    char buf[65536];
    ssize_t n = 0;
    while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0) return true;  // the run has closed it
    session.ReadFor(std::chrono::milliseconds(5));
    return false;
  })) << "the FIFO read to its end";
  close(reader);
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_NE(session.Output().find("\x1b[38;2;", seen), std::string::npos)
      << "drawn again: " << testing::PrintToString(session.Output().substr(seen, 400));
  EXPECT_NE(got.find("End; { Picture }"), std::string::npos) << "the whole text";
  ExpectTerminalAsFound(session);
}

// ---- The standard output on the terminal
// ---------------------------------------------------------

// The generated text sent to the terminal the picture is shown on, as the standard output or by a
// name of the terminal: it comes whole once the picture is gone, not under it.
class TextOnTheTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(TextOnTheTerminal, ComesCompleteAfterThePicture) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtySession session(Brakto(dir));
  Answer(session, Answers("picture.pcx", GetParam()));
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  const std::string& out = session.Output();
  const auto left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the picture was shown";
  const auto first_db = out.find("Db ");
  ASSERT_NE(first_db, std::string::npos) << out;
  EXPECT_GT(first_db, left) << "the text after the picture";
  // The terminal makes each CR LF of the text CR CR LF.
  std::string text;
  for (const char c : ReadFile(DataPath(kRect + ".pas"))) {
    if (c == '\n' && !text.empty() && text.back() == '\r') text += '\r';
    text += c;
  }
  EXPECT_NE(out.find(text, left), std::string::npos) << "the text whole, in one piece";
  EXPECT_LT(out.find(text, left), out.find("Succesfully converted!", left));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"picture.pcx"});
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Names, TextOnTheTerminal,
                         ::testing::Values("", "/dev/tty", "/dev/stdout", "/proc/self/fd/1"),
                         [](const auto& item) {
                           const std::string name = item.param;
                           if (name.empty()) return std::string("StandardOutput");
                           return name == "/dev/tty"      ? std::string("DevTty")
                                  : name == "/dev/stdout" ? std::string("DevStdout")
                                                          : std::string("ProcSelfFd");
                         });

// A terminal whose terminfo entry has no alternate screen (the Linux console): no picture is shown
// on it and nothing clears it; the dialogue and the file are as on any other terminal.
TEST(Faults, NoPictureScreenWhereTerminfoHasNone) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.env = {"TERM=linux"};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", "out.pas"));
  EXPECT_EQ(session.Wait(), 0) << session.Output();
  const std::string& out = session.Output();
  EXPECT_NE(out.find(kWritten), std::string::npos) << out;
  for (const char* sequence : {"\x1b[?1049h", "\x1b[2J", "\x1b[J", "\x1b[?25l", "\x1b[38;2;"}) {
    EXPECT_EQ(out.find(sequence), std::string::npos) << testing::PrintToString(sequence);
  }
  EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath(kRect + ".pas")));
  ExpectTerminalAsFound(session);
}

// A name that holds escape sequences reaches the terminal quoted as GNU tools quote it, in the
// dialogue's line and on the standard error, and the terminal's screen and cursor stay as found.
TEST(Faults, NamesWithEscapesAreQuoted) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  const std::string name = "nodir/\x1b[?1049h\x1b[?25l";
  const std::string quoted = "'nodir/'$'\\033''[?1049h'$'\\033''[?25l'";
  PtyOptions options = Brakto(dir);
  options.args = {BinPath("brakto"), "-o", name};
  PtySession session(options);
  Answer(session, {"picture.pcx"});
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find("The Pascal file " + quoted + " cannot be created"),
            std::string::npos)
      << testing::PrintToString(session.Output());
  EXPECT_EQ(session.Output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(session.Output().find("\x1b[?25l"), std::string::npos);
  ExpectTerminalAsFound(session);
  const auto quiet = convtest::RunWithoutTerminal(
      {BinPath("brakto"), "-o", name, "-n", "P", "-r", "0,0,9,9", "picture.pcx"}, dir.path());
  EXPECT_EQ(quiet.code, 2);
  EXPECT_EQ(quiet.err.rfind("brakto: " + quoted + ": cannot be created", 0), 0) << quiet.err;
}

// ---- While a rectangle is picked
// ---------------------------------------------------------------------

// brakto --pick on the sample, in a shell with job control: "<ended N>" once it ends or stops, and
// after the shell's read, fg, then "<after fg N>".
PtyOptions PickingBrakto(const TempDir& dir) {
  WriteFile(dir / "logo.pcx", ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c",
                  "set -m; \"$0\" --pick -o LOGO.PAS -n Logo logo.pcx; echo \"<ended $?>\"; "
                  "read -r _; fg; echo \"<after fg $?>\"",
                  BinPath("brakto")};
  return options;
}

// What comes while the cursor is on its way: the run ends, or it goes on to the second corner.
struct PickFault {
  const char* name;
  void (*fault)(PtySession& session, pid_t brakto);
  const char* ended;  // what the shell writes once the run has ended
  bool goes_on;       // the pick is finished afterwards and writes the file
};
void PrintTo(const PickFault& f, std::ostream* os) {
  *os << f.name;
}

// Stopped, the terminal is as found and the picture's screen left; after fg the picture and the
// pick's mode are back, and the pick goes on where it was.
void StopsAndContinues(PtySession& session, const std::function<void()>& stop) {
  const size_t before = session.Output().size();
  stop();
  ASSERT_TRUE(session.WaitFor("<ended 148>")) << session.Output();
  struct termios now = {};
  ASSERT_EQ(tcgetattr(session.master(), &now), 0);
  EXPECT_EQ(now.c_lflag, session.StartSettings().c_lflag) << "given back";
  EXPECT_EQ(now.c_iflag, session.StartSettings().c_iflag);
  EXPECT_NE(session.Output().find("\x1b[?1049l", before), std::string::npos)
      << "the picture's screen left for the stop";
  size_t seen = session.Output().size();
  session.Send("\r");  // the shell's read: then fg
  ASSERT_TRUE(WaitAfter(session, "\x1b[?1049h", seen)) << "the picture again";
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  ASSERT_TRUE(WaitAfter(session, "57,0  arrows", seen)) << "the status again";
}

class WhilePicking : public ::testing::TestWithParam<PickFault> {};

TEST_P(WhilePicking, GivesTheTerminalBackAsFound) {
  const PickFault& f = GetParam();
  TempDir dir;
  PtySession session(PickingBrakto(dir));
  ASSERT_TRUE(session.WaitFor("\x1b[?1049h")) << "the picture is up\n" << session.Output();
  ASSERT_TRUE(session.WaitFor("0,0  arrows")) << "the pick's status line";
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("57\x1b[C");
  ASSERT_TRUE(session.WaitFor("57,0  arrows"));
  const pid_t brakto = ChildOf(session.pid());
  ASSERT_GT(brakto, 0);
  f.fault(session, brakto);
  if (f.goes_on) {
    session.Send("50\x1b[B 205\x1b[C53\x1b[B");
    ASSERT_TRUE(session.WaitFor("57,50-262,103 206x54")) << session.Output();
    session.Send("\r");
  }
  ASSERT_TRUE(session.WaitFor(f.ended)) << session.Output();
  session.Send("\r");  // the shell's read, where it still waits
  session.Wait();
  if (f.goes_on) {
    EXPECT_EQ(ReadFile(dir / "LOGO.PAS"), ReadFile(testsupport::SourcePath("testvorn/LOGO.PAS")));
  } else {
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"logo.pcx"}) << "nothing written";
  }
  ExpectTerminalAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WhilePicking,
    ::testing::Values(
        // Ctrl-C typed: the pick's mode makes it SIGINT, which is a break.
        PickFault{"CtrlC", [](PtySession& session, pid_t) { session.Send("\x03"); }, "<ended 255>",
                  false},
        PickFault{"Sigterm", [](PtySession&, pid_t brakto) { kill(brakto, SIGTERM); },
                  "<ended 143>", false},
        // A stop from outside, and the terminal's stop key typed.
        PickFault{"StopAndContinue",
                  [](PtySession& session, pid_t brakto) {
                    StopsAndContinues(session, [&] { ASSERT_EQ(kill(brakto, SIGTSTP), 0); });
                  },
                  "<after fg 0>", true},
        PickFault{"CtrlZAndContinue",
                  [](PtySession& session, pid_t) {
                    StopsAndContinues(session, [&] { session.Send("\x1a"); });
                  },
                  "<after fg 0>", true},
        // A resize: the picture is drawn anew for the new size, the status on its last row.
        PickFault{"Resize",
                  [](PtySession& session, pid_t) {
                    size_t seen = session.Output().size();
                    struct winsize size = {};
                    size.ws_row = 40;
                    size.ws_col = 120;
                    ASSERT_EQ(ioctl(session.master(), TIOCSWINSZ, &size), 0);
                    ASSERT_TRUE(WaitAfter(session, "\x1b[40;1H\x1b[0m57,0  arrows", seen))
                        << "the status line on the new last row";
                  },
                  "<ended 0>", true}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- Closed standard descriptors ----------------------------------------------------------------

// The standard output closed at the start and the text meant for it: a failure, not text on the
// terminal that took the descriptor's place.
TEST(Faults, ClosedStandardOutputIsAFailedCreate) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  PtyOptions options = Brakto(dir);
  options.args = {"/bin/bash", "-c", "exec \"$0\" >&-", BinPath("brakto")};
  PtySession session(options);
  Answer(session, Answers("picture.pcx", ""));
  EXPECT_EQ(session.Wait(), 2) << session.Output();
  EXPECT_NE(session.Output().find("The standard output cannot be created: Bad file descriptor."),
            std::string::npos)
      << session.Output();
  EXPECT_EQ(session.Output().find("Db "), std::string::npos) << "no text on the terminal";
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"picture.pcx"});
  ExpectTerminalAsFound(session);
}

// "-" as the picture with a terminal on the standard input: refused at once, not waited on.
TEST(Faults, StandardInputThatIsATerminalIsRefused) {
  TempDir dir;
  PtyOptions options = Brakto(dir);
  options.args = {BinPath("brakto"), "-o", "out.pas", "-n", "P", "-r", "0,0,1,1", "-"};
  PtySession session(options);
  EXPECT_EQ(session.Wait(std::chrono::seconds(5)), 2) << session.Output();
  EXPECT_NE(session.Output().find("brakto: -: is a terminal: a picture is not read from one"),
            std::string::npos)
      << session.Output();
  EXPECT_TRUE(ListDir(dir.path()).empty());
  ExpectTerminalAsFound(session);
}

// ---- Quiet runs, started by a shell -------------------------------------------------------------

// A command for bash in the case's folder: "$B" is brakto, "$R" the rest of a quiet conversion of
// picture.pcx.
convtest::ProcessResult Shell(const TempDir& dir, const std::string& command) {
  return convtest::RunWithoutTerminal(
      {"/bin/bash", "-c", "B=\"$1\"; R='-n Picture -r 100,50,110,60 picture.pcx'; " + command,
       "bash", BinPath("brakto")},
      dir.path());
}

struct QuietFault {
  const char* name;
  bool needs_root;
  std::function<bool(const TempDir&)> make;  // the files of the case beside the picture
  std::string command;
  int code;
  std::string err;  // the whole standard error
  // The entries written and their bytes afterwards, "<text>" standing for the generated text.
  std::map<std::string, std::string> written;
};
void PrintTo(const QuietFault& f, std::ostream* os) {
  *os << f.name << ": " << f.command;
}

// A name of `length` bytes, ".pas" at its end.
std::string NameOf(size_t length) {
  return std::string(length - 4, 'n') + ".pas";
}

// A chain of `count` relative links, each through a long folder name and back out of it: l1 to
// real.pas, lN to l(N-1), all in the case's folder.
bool LinkChain(const TempDir& d, int count) {
  const std::string long_folder(200, 'd');
  if (mkdir((d / long_folder).c_str(), 0755) != 0 || !Old(d, "real.pas")) return false;
  const auto link_name = [](int i) { return std::string("l").append(std::to_string(i)); };
  for (int i = 1; i <= count; ++i) {
    const std::string to =
        long_folder + "/../" + (i == 1 ? std::string("real.pas") : link_name(i - 1));
    if (symlink(to.c_str(), (d / link_name(i)).c_str()) != 0) return false;
  }
  return true;
}

bool NoFile(const TempDir&) {
  return true;
}

// An indexed PNG made in the case's folder as `name` (pixel x is x % 4), its image data in two
// chunks: `bad_tail` gives the second one a wrong checksum, `tail` are chunks put behind them
// ("bad_text" a comment with a wrong checksum), and `iend` false cuts the file short before its
// end chunk.
bool MadePng(const TempDir& d, const std::string& name, const std::string& args) {
  const std::string program = R"(
import struct, sys, zlib
def chunk(kind, data, bad=False):
    crc = zlib.crc32(kind + data) ^ (0xFF if bad else 0)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)
bad_text = chunk(b"tEXt", b"Comment\0hello", True)
def png(width, height, bad_tail=False, tail=b"", iend=True):
    rows = zlib.compress((bytes([0]) + bytes(x % 4 for x in range(width))) * height)
    half = len(rows) // 2
    out = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", bytes(range(12))) + chunk(b"IDAT", rows[:half])
           + chunk(b"IDAT", rows[half:], bad_tail) + tail)
    return out + (chunk(b"IEND", b"") if iend else b"")
open(sys.argv[1], "wb").write(png()" +
                              args + R"())
)";
  WriteFile(d / "make.py", program);
  const bool made =
      std::system(("/usr/bin/python3 " + d / "make.py" + " " + d / name).c_str()) == 0;
  return unlink((d / "make.py").c_str()) == 0 && made;
}

// A palette file of two colours for --palette.
bool GamePalette(const TempDir& d) {
  WriteFile(d / "game.gpl",
            "GIMP Palette\nName: game\n#\n  0   0   0\tBlack\n255 255 255\tWhite\n");
  return true;
}

// A flag file with the name and the rectangle.
bool Flags(const TempDir& d) {
  WriteFile(d / "flags.txt", "-n P\n-r 0,0,1,1\n");
  return true;
}

// A picture whose one block of data is runs of length 0: behind its end the reader hands out the
// same block again and again, and no line would ever be made whole.
bool ZeroRunsPicture(const TempDir& d) {
  testsupport::PcxWriter pcx;
  pcx.Codes(std::vector<uint8_t>(4096, 0xC0)).Write(d / "zero.pcx");
  return true;
}

const QuietFault kQuietFaults[] = {
    // A picture that no reading can finish is refused where its data end, not read for ever.
    {"PictureOfZeroRuns",
     false,
     ZeroRunsPicture,
     "\"$B\" -o out.pas -n P -r 0,0,9,9 zero.pcx",
     2,
     "brakto: zero.pcx: ends early, at row 0\n",
     {}},
    // Every chunk of a PNG read is checked, the image data behind the rows needed and the chunks
    // behind the image too, and a file cut short behind its rows is refused (Pillow's verify
    // refuses these files too).
    {"PngWithAWrongChecksumInItsLastImageData",
     false,
     [](const TempDir& d) { return MadePng(d, "bad.png", "16, 8, bad_tail=True"); },
     "\"$B\" -o out.pas -n P -r 0,0,3,3 bad.png",
     2,
     "brakto: bad.png: is a damaged PNG picture: invalid chunk checksum\n",
     {}},
    {"PngWithAWrongChecksumInAChunkBehindTheImage",
     false,
     [](const TempDir& d) { return MadePng(d, "bad.png", "16, 8, tail=bad_text"); },
     "\"$B\" -o out.pas -n P -r 0,0,3,3 bad.png",
     2,
     "brakto: bad.png: is a damaged PNG picture: invalid chunk checksum\n",
     {}},
    {"PngCutShortBehindItsRows",
     false,
     [](const TempDir& d) { return MadePng(d, "short.png", "16, 8, iend=False"); },
     "\"$B\" -o out.pas -n P -r 0,0,3,3 short.png",
     2,
     "brakto: short.png: is a damaged PNG picture: end of stream\n",
     {}},
    {"TrimbelPngWithAWrongChecksumInItsLastImageData",
     false,
     [](const TempDir& d) { return MadePng(d, "bad.png", "16, 8, bad_tail=True"); },
     "\"${B%/*}/trimbel\" -o out.pas -n P bad.png",
     2,
     "trimbel: bad.png: is a damaged PNG picture: invalid chunk checksum\n",
     {}},
    // Taller than the screen, a sheet is cut anywhere: all of it is read and checked.
    {"TallPngWithAWrongChecksumInItsLastImageData",
     false,
     [](const TempDir& d) { return MadePng(d, "bad.png", "16, 300, bad_tail=True"); },
     "\"$B\" -o out.pas -n P -r 0,0,3,3 bad.png",
     2,
     "brakto: bad.png: is a damaged PNG picture: invalid chunk checksum\n",
     {}},
    // A 24-bit PCX as Pillow writes it is read onto --palette: its refusal names the option.
    {"TrueColourPcxWithoutPalette",
     false,
     [](const TempDir& d) {
       return std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (8, 4), "
                           "(10, 20, 30)).save('" +
                           d / "rgb.pcx" + "')\"")
                              .c_str()) == 0;
     },
     "\"$B\" -o out.pas -n P -r 0,0,3,3 rgb.pcx",
     2,
     "brakto: rgb.pcx: is a 24-bit PCX picture without a palette of its own; it is converted only "
     "onto one (--palette FILE)\n",
     {}},
    // The output a run may write is bounded, in pixels and in pieces: beyond it a run is refused
    // before anything is cut or written, naming the figure.
    {"PiecesBeyondTheLargestOutput",
     false,
     NoFile,
     "\"$B\" -f c -o out.h -n P $(for i in $(seq 1100); do printf -- '-r 0,0,319,199=P%d ' $i; "
     "done) picture.pcx",
     1,
     "brakto: picture.pcx: the pieces hold 70400000 bytes; a run writes at most 67108864 (64 "
     "MiB)\n",
     {}},
    // As written: a mask is the pixels and the mask, each of four phases a piece, a compiled
    // sprite's store six values; the pixels alone are within the bound in both.
    {"MasksBeyondTheLargestOutputAsWritten",
     false,
     NoFile,
     "\"$B\" -f c -o out.h -n P --sprite mask --key 0 $(for i in $(seq 600); do printf -- "
     "'-r 0,0,319,199=P%d ' $i; done) picture.pcx",
     1,
     "brakto: picture.pcx: the pieces as written hold 76800000 values; a run writes at most "
     "67108864 (64 MiB)\n",
     {}},
    {"CompiledPhasesBeyondTheLargestOutputAsWritten",
     false,
     NoFile,
     "\"$B\" -f c -o out.h -n P --sprite compiled --key 0 --layout planar --phases 4 $(for i in "
     "$(seq 300); do printf -- '-r 0,0,319,199=P%d ' $i; done) picture.pcx",
     1,
     "brakto: picture.pcx: the pieces as written hold 462960000 values (each store counted as "
     "six); a run writes at most 67108864 (64 MiB)\n",
     {}},
    {"GridOfMorePiecesThanARunWrites",
     false,
     [](const TempDir& d) { return MadePng(d, "sheet.png", "600, 500"); },
     "\"$B\" -f c -o out.h -n P --grid 1x1 sheet.png",
     1,
     "brakto: sheet.png: the request asks for more than 262144 pieces, the most a run writes\n",
     {}},
    // A name of one of the run's descriptors is that descriptor: written where it writes,
    // appended where it appends, never replaced or opened anew.
    {"DevStdoutAppendsBetweenTheShellsLines",
     false,
     [](const TempDir& d) { return Old(d, "log"); },
     "{ echo header; \"$B\" -o /dev/stdout $R; echo footer; } >> log",
     0,
     "",
     {{"log", kOld + "header\n<text>footer\n"}}},
    {"DevFdOfAPipe",
     false,
     [](const TempDir& d) { return Old(d, "got"); },
     "\"$B\" -o /dev/fd/1 $R | cat > got",
     0,
     "",
     {{"got", "<text>"}}},
    {"ProcSelfFdOfAFileOpenForAppending",
     false,
     [](const TempDir& d) { return Old(d, "three"); },
     "\"$B\" -o /proc/self/fd/3 $R 3>> three",
     0,
     "",
     {{"three", kOld + "<text>"}}},
    {"DevStdoutClosed",
     false,
     NoFile,
     "\"$B\" -o /dev/stdout $R >&-",
     2,
     "brakto: /dev/stdout: cannot be created: Bad file descriptor\n",
     {}},
    {"DevFdOpenOnlyForReading",
     false,
     [](const TempDir& d) { return Old(d, "in.txt"); },
     "\"$B\" -o /dev/fd/3 $R 3< in.txt",
     2,
     "brakto: /dev/fd/3: cannot be created: Bad file descriptor\n",
     {}},
    // The standard output that is the picture itself, by any name: refused before anything is
    // written, as cat refuses it.
    {"StandardOutputAppendsToThePicture",
     false,
     NoFile,
     "\"$B\" -o - $R >> picture.pcx",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    {"StandardOutputOpenOnThePicture",
     false,
     NoFile,
     "\"$B\" -o - $R 1<> picture.pcx",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    // The picture read from the standard input is the file the standard output writes, or the
    // file it is named by: refused as the named picture is (trimbel too).
    {"StandardInputPictureOpenAsTheOutput",
     false,
     NoFile,
     "\"$B\" -o - -n P -r 0,0,1,1 - < picture.pcx 1<> picture.pcx",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    {"StandardInputPictureAppendedTo",
     false,
     NoFile,
     "\"$B\" -o - -n P -r 0,0,1,1 - < picture.pcx >> picture.pcx",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    {"StandardInputPictureNamedAsTheOutput",
     false,
     NoFile,
     "\"$B\" -o picture.pcx -n P -r 0,0,1,1 - < picture.pcx",
     2,
     "brakto: picture.pcx: is the picture file itself\n",
     {}},
    {"TrimbelStandardInputPictureAppendedTo",
     false,
     NoFile,
     "\"${B%/*}/trimbel\" -o - -n P - < picture.pcx >> picture.pcx",
     2,
     "trimbel: standard output: input file is output file\n",
     {}},
    // The palette file of --palette is an input as the picture is: never written as the output.
    {"PaletteFileNamedAsTheOutput",
     false,
     GamePalette,
     "\"$B\" -o game.gpl --palette game.gpl --nearest $R",
     2,
     "brakto: game.gpl: is the palette file itself\n",
     {}},
    {"PaletteFileByALinkAsTheOutput",
     false,
     [](const TempDir& d) {
       return GamePalette(d) && symlink("game.gpl", (d / "link.gpl").c_str()) == 0;
     },
     "\"$B\" -o link.gpl --palette game.gpl --nearest $R",
     2,
     "brakto: link.gpl: is the palette file itself\n",
     {}},
    {"PaletteFileByAHardLinkAsTheOutput",
     false,
     [](const TempDir& d) {
       return GamePalette(d) && link((d / "game.gpl").c_str(), (d / "hard.gpl").c_str()) == 0;
     },
     "\"$B\" -o hard.gpl --palette game.gpl --nearest $R",
     2,
     "brakto: hard.gpl: is the palette file itself\n",
     {}},
    {"PaletteReadFromTheStandardInputAsTheOutput",
     false,
     GamePalette,
     "\"$B\" -o game.gpl --palette /dev/stdin --nearest $R < game.gpl",
     2,
     "brakto: game.gpl: is the palette file itself\n",
     {}},
    {"StandardOutputAppendsToThePaletteFile",
     false,
     GamePalette,
     "\"$B\" -o - --palette game.gpl --nearest $R >> game.gpl",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    {"TrimbelPaletteFileNamedAsTheOutput",
     false,
     GamePalette,
     "\"${B%/*}/trimbel\" -o game.gpl -n P --palette game.gpl picture.pcx",
     2,
     "trimbel: game.gpl: is the palette file itself\n",
     {}},
    // A flag file is an input too.
    {"FlagFileNamedAsTheOutput",
     false,
     Flags,
     "\"$B\" -o flags.txt @flags.txt picture.pcx",
     2,
     "brakto: flags.txt: is the flag file itself\n",
     {}},
    {"FlagFileByALinkAsTheOutput",
     false,
     [](const TempDir& d) {
       return Flags(d) && symlink("flags.txt", (d / "link.txt").c_str()) == 0;
     },
     "\"$B\" -o link.txt @flags.txt picture.pcx",
     2,
     "brakto: link.txt: is the flag file itself\n",
     {}},
    {"StandardOutputAppendsToTheFlagFile",
     false,
     Flags,
     "\"$B\" -o - @flags.txt picture.pcx >> flags.txt",
     2,
     "brakto: standard output: input file is output file\n",
     {}},
    {"DevStdoutAppendsToThePicture",
     false,
     NoFile,
     "\"$B\" -o /dev/stdout $R >> picture.pcx",
     2,
     "brakto: /dev/stdout: is the picture file itself\n",
     {}},
    // An empty name given as an option is no name; "-" is the standard output.
    {"EmptyOutputName",
     false,
     NoFile,
     "\"$B\" -o '' $R",
     2,
     "brakto: the output file's name is empty ('-' is the standard output)\n"
     "Try 'brakto --help'.\n",
     {}},
    {"EmptyOutputOption",
     false,
     NoFile,
     "\"$B\" --output= $R",
     2,
     "brakto: the output file's name is empty ('-' is the standard output)\n"
     "Try 'brakto --help'.\n",
     {}},
    // The temporary file's name is short: the longest name the folder takes can be replaced.
    {"LongestNameReplaced",
     false,
     [](const TempDir& d) { return Old(d, NameOf(255).c_str()); },
     "\"$B\" -o " + NameOf(255) + " $R",
     0,
     "",
     {{NameOf(255), "<text>"}}},
    {"NameLongerThanTheFolderTakes",
     false,
     NoFile,
     "\"$B\" -o " + NameOf(256) + " $R",
     2,
     "brakto: " + NameOf(256) + ": cannot be created: File name too long\n",
     {}},
    // Resolved one link at a time, as the system does, not joined into one long name.
    {"ChainOfRelativeLinks",
     false,
     [](const TempDir& d) { return LinkChain(d, 25); },
     "\"$B\" -o l25 $R",
     0,
     "",
     {{"real.pas", "<text>"}}},
    {"ChainOfMoreLinksThanTheSystemFollows",
     false,
     [](const TempDir& d) { return LinkChain(d, 41); },
     "\"$B\" -o l41 $R",
     2,
     "brakto: l41: cannot be created: Too many levels of symbolic links\n",
     {}},
    // A palette with entries equal at 6 bits ("1 2 3" is black there), refused with --strict
    // before anything is written; an index a game keeps for itself refused in a piece, or let
    // through with --allow-reserved.
    {"StrictPaletteWithEqualEntries",
     false,
     [](const TempDir& d) {
       WriteFile(d / "eq.gpl", "GIMP Palette\n0 0 0\n0 0 0\n255 255 255\n1 2 3\n");
       return true;
     },
     "\"$B\" -o out.pas --strict --palette eq.gpl --nearest $R",
     2,
     "brakto: eq.gpl: has entries equal at 6 bits: 0 and 1, 0 and 3; the lower index is taken "
     "for both\n",
     {}},
    {"ReservedIndexInAPiece",
     false,
     NoFile,
     "\"$B\" -o out.pas --reserve 200-255 $R",
     1,
     "brakto: picture.pcx: pixel (100, 50) is index 234, which --reserve keeps for the game "
     "(--allow-reserved lets it through)\n",
     {}},
    {"ReservedIndexAllowed",
     false,
     [](const TempDir& d) { return Old(d, "out.pas"); },
     "\"$B\" -o out.pas --reserve 200-255 --allow-reserved $R",
     0,
     "",
     {{"out.pas", "<text>"}}},
    // The user's extended attributes and the access ACL go over to the new file, as the mode.
    {"AttributesOfAReplacedFile",
     false,
     [](const TempDir& d) {
       const std::string note = "kept";
       return Old(d, "out.pas") &&
              setxattr((d / "out.pas").c_str(), "user.note", note.data(), note.size(), 0) == 0 &&
              std::system(("setfacl -m u:4321:rw,g:8765:r " + d / "out.pas").c_str()) == 0;
     },
     "\"$B\" -o out.pas $R",
     0,
     "",
     {{"out.pas", "<text>"}}},
};

class QuietFaultTable : public ::testing::TestWithParam<QuietFault> {};

TEST_P(QuietFaultTable, LeavesFilesRight) {
  const QuietFault& f = GetParam();
  if (f.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  if (!f.make(dir)) GTEST_SKIP() << "cannot make the case's files here: " << std::strerror(errno);
  const auto before = Snapshot(dir.path());
  const convtest::ProcessResult r = Shell(dir, f.command);
  EXPECT_EQ(r.code, f.code) << r.err;
  EXPECT_EQ(r.err, f.err);
  EXPECT_EQ(r.out, "");
  const std::string text = ReadFile(DataPath(kRect + ".pas"));
  std::map<std::string, std::string> written;
  for (auto [name, bytes] : f.written) {
    const auto at = bytes.find("<text>");
    if (at != std::string::npos) bytes.replace(at, 6, text);
    written[name] = bytes;
  }
  ExpectFolder(before, Snapshot(dir.path()), written);
}

INSTANTIATE_TEST_SUITE_P(Targets, QuietFaultTable, ::testing::ValuesIn(kQuietFaults),
                         [](const auto& item) { return std::string(item.param.name); });

// Twenty runs writing one file of two names at once, fifteen times over: each time the file holds
// one run's text whole, never a mixture of them or bytes that no run wrote.
TEST(Faults, WritersOfOneHardLinkedFileAtOnceLeaveOneRunsText) {
  constexpr int kWriters = 20;
  constexpr int kRounds = 15;
  // In memory where the machine has such a folder: each in-place write is synced, and 300 syncs
  // to a disk one after the other take seconds.
  struct Folder {
    std::string path;
    Folder() {
      std::string shm = "/dev/shm/vgapas-test-XXXXXX";
      if (access("/dev/shm", W_OK) == 0 && mkdtemp(shm.data()) != nullptr) path = shm;
    }
    ~Folder() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
  } shm;
  TempDir tmp;
  const std::string dir = shm.path.empty() ? tmp.path() : shm.path;
  const auto in = [&dir](const std::string& name) { return dir + "/" + name; };
  WriteFile(in("picture.pcx"), ReadFile(DataPath("picture.pcx")));
  // Rectangles of twenty sizes, so that the texts differ in length as well.
  const auto rect = [](int i) {
    return "0,0," + std::to_string(20 + 13 * i) + "," + std::to_string(10 + 4 * i);
  };
  const auto start = [&](int i, const std::string& out) {
    testsupport::ProgramStart p;
    p.args = {BinPath("brakto"), "-o", out, "-n", "Picture", "-r", rect(i), "picture.pcx"};
    p.cwd = dir;
    p.files = {{"/dev/null", 0, O_RDONLY}};
    return testsupport::Spawn(p, [] { setsid(); });
  };
  const auto wait = [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? testsupport::ExitCodeOf(status) : -1;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < kWriters; ++i) {
    const std::string alone = in("alone" + std::to_string(i) + ".pas");
    ASSERT_EQ(wait(start(i, alone)), 0);
    texts.push_back(ReadFile(alone));
  }
  WriteFile(in("out.pas"), kOld);
  ASSERT_EQ(link(in("out.pas").c_str(), in("other.pas").c_str()), 0);
  int bad = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> runs(kWriters);
    for (int i = 0; i < kWriters; ++i) runs[static_cast<size_t>(i)] = start(i, "out.pas");
    for (const pid_t pid : runs) EXPECT_EQ(wait(pid), 0);
    const std::string got = ReadFile(in("out.pas"));
    if (std::find(texts.begin(), texts.end(), got) == texts.end()) {
      ++bad;
      ADD_FAILURE() << "round " << round << ": " << got.size() << " bytes, "
                    << std::count(got.begin(), got.end(), '\0') << " of them NUL, no run's text";
    }
    EXPECT_EQ(ReadFile(in("other.pas")), got) << "one file of two names";
  }
  EXPECT_EQ(bad, 0) << "of " << kRounds << " rounds";
  struct stat st = {};
  ASSERT_EQ(stat(in("out.pas").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
}

// A file of 100 GB with two names, nearly all of it a hole, written over in place by a run that may
// map no more than 1 GiB: what the run keeps of the old file is only what its text goes over.
TEST(Faults, HugeHardLinkedFileIsWrittenWithTheMemoryOfTheText) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer maps far more than any limit";
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "big.pas", kOld);
  constexpr off_t kHuge = off_t{100} * 1000 * 1000 * 1000;
  if (truncate((dir / "big.pas").c_str(), kHuge) != 0) {
    GTEST_SKIP() << "the file system here takes no sparse file of 100 GB: " << std::strerror(errno);
  }
  ASSERT_EQ(link((dir / "big.pas").c_str(), (dir / "other.pas").c_str()), 0);
  const convtest::ProcessResult r = Shell(dir, "ulimit -v 1048576 && \"$B\" -o big.pas $R");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat st = {};
  ASSERT_EQ(stat((dir / "big.pas").c_str(), &st), 0);
  const std::string text = ReadFile(DataPath(kRect + ".pas"));
  EXPECT_EQ(st.st_size, static_cast<off_t>(text.size()));
  EXPECT_EQ(st.st_nlink, 2u);
  if (st.st_size == static_cast<off_t>(text.size())) {
    EXPECT_EQ(ReadFile(dir / "other.pas"), text);
  }
}

// The lines of the trace of one quiet run in `folder` of `program` with `args`, as strace saw the
// system calls that `calls` names (strace's -e trace=); the trace is written to `trace`, outside
// the folder.
std::vector<std::string> TracedCalls(const std::string& folder, const std::string& program,
                                     const std::vector<std::string>& args, const std::string& trace,
                                     const std::string& calls) {
  std::vector<std::string> command = testsupport::Traced(trace, calls);
  command.push_back(BinPath(program));
  command.insert(command.end(), args.begin(), args.end());
  const convtest::ProcessResult r = convtest::RunWithoutTerminal(command, folder);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  const std::string all = ReadFile(trace);
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find('\n', at), all.size());
    lines.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The system calls of one quiet run in `folder` that sync a file, rename one or give one a name,
// in their order, as strace saw them ("fsync", "rename"; "link" for a link made as the output
// itself, "link beside" for one under another name).
std::vector<std::string> SyncsAndRenames(const std::string& folder, const std::string& output,
                                         const std::string& trace) {
  std::vector<std::string> calls;
  for (const std::string& line : TracedCalls(
           folder, "brakto", {"-o", output, "-n", "Picture", "-r", "100,50,110,60", "picture.pcx"},
           trace, "fsync,fdatasync,sync_file_range,rename,renameat,renameat2,link,linkat")) {
    if (line.find(" linkat(") != std::string::npos || line.find(" link(") != std::string::npos) {
      calls.emplace_back(line.find("\"" + output + "\"") != std::string::npos ? "link"
                                                                              : "link beside");
      continue;
    }
    for (const char* call : {"fsync", "fdatasync", "sync_file_range", "rename"}) {
      if (line.find(std::string(" ") + call) != std::string::npos) {
        calls.emplace_back(call);
        break;
      }
    }
  }
  return calls;
}

// A file that replaces another is synced before its rename, and one written in place after the
// write; a file made where nothing stood before is not synced at all, and is linked as the output
// itself, with no rename.
TEST(Faults, OnlyAFileThatReplacesAnotherIsSynced) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "old.pas", kOld);
  WriteFile(dir / "linked.pas", kOld);
  ASSERT_EQ(link((dir / "linked.pas").c_str(), (dir / "other.pas").c_str()), 0);
  struct Case {
    const char* output;
    std::vector<std::string> calls;
  };
  const Case cases[] = {{"new.pas", {"link"}},
                        {"old.pas", {"fsync", "link beside", "rename"}},
                        {"linked.pas", {"fsync"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(SyncsAndRenames(dir.path(), c.output, traces / c.output), c.calls);
    EXPECT_EQ(ReadFile(dir / c.output), ReadFile(DataPath(kRect + ".pas")));
  }
}

// A new file is linked as the output itself before its descriptor is closed. A close that fails
// then (strace makes that close fail with EIO) is a failed write: the name is taken away again,
// but only while it still leads to this run's file. Another file put under the name meanwhile (by
// another run, while strace holds the close back) stays.
TEST(Faults, AFailedCloseTakesTheNewNameAwayOnlyWhereItIsStillTheRunsFile) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  const std::vector<std::string> args = {"-o", "new.pas",       "-n",         "Picture",
                                         "-r", "100,50,110,60", "picture.pcx"};
  // Which close is the output's: the first one behind its link.
  int closes = 0;
  int output_close = 0;
  for (const std::string& line :
       TracedCalls(dir.path(), "brakto", args, traces / "count", "close,linkat")) {
    if (line.find(" linkat(") != std::string::npos &&
        line.find("\"new.pas\"") != std::string::npos) {
      output_close = closes + 1;
    } else if (line.find(" close(") != std::string::npos) {
      ++closes;
    }
  }
  if (output_close == 0) GTEST_SKIP() << "no file without a name here: the output is renamed";
  ASSERT_EQ(unlink((dir / "new.pas").c_str()), 0);
  WriteFile(dir / "other.pas", kOld);
  for (const bool other_moved_in : {false, true}) {
    SCOPED_TRACE(other_moved_in ? "another file moved over the name" : "the name left alone");
    const std::string inject = "inject=close:error=EIO:when=" + std::to_string(output_close) +
                               (other_moved_in ? ":delay_enter=2000000" : "");
    std::string command =
        "cd '" + dir.path() + "' && { /usr/bin/strace -f -qq -E ASAN_OPTIONS=detect_leaks=0 -o '" +
        (traces / "inject") + "' -e trace=close -e " + inject + " '" + BinPath("brakto") + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " < /dev/null 2> errors.txt; echo $? > exit.txt; } &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    if (other_moved_in) {
      ASSERT_TRUE(testsupport::Eventually(
          [&] { return access((dir / "new.pas").c_str(), F_OK) == 0; }, std::chrono::seconds(20)));
      ASSERT_EQ(rename((dir / "other.pas").c_str(), (dir / "new.pas").c_str()), 0);
    }
    ASSERT_TRUE(testsupport::Eventually([&] { return !ReadFile(dir / "exit.txt").empty(); },
                                        std::chrono::seconds(20)));
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "2\n") << ReadFile(dir / "errors.txt");
    EXPECT_NE(ReadFile(dir / "errors.txt").find("brakto: new.pas: "), std::string::npos)
        << ReadFile(dir / "errors.txt");
    if (other_moved_in) {
      EXPECT_EQ(ReadFile(dir / "new.pas"), kOld) << "the other file stays";
    } else {
      EXPECT_NE(access((dir / "new.pas").c_str(), F_OK), 0) << "the name is taken away";
    }
    unlink((dir / "exit.txt").c_str());
  }
}

// The picture is read once: the look that judges it hands the open file, with what it read, to the
// load, so each converter opens it once, whatever its format and wherever its pieces lie.
TEST(Faults, ThePictureIsOpenedOnce) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(std::system(("cd '" + dir.path() +
                         "' && /usr/bin/python3 -c 'from PIL import Image\n"
                         "im = Image.open(\"picture.pcx\")\n"
                         "im.save(\"picture.png\"); im.convert(\"1\").save(\"mono.pcx\")\n"
                         "im.resize((640, 400)).save(\"large.pcx\")'")
                            .c_str()),
            0);
  const std::vector<std::string> runs[] = {
      {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "picture.pcx"},
      {"trimbel", "-o", "pal.pas", "-n", "Pal", "picture.pcx"},
      {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "picture.png"},
      {"trimbel", "-o", "pal.pas", "-n", "Pal", "picture.png"},
      {"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "mono.pcx"},
      {"brakto", "-o", "big.pas", "-n", "Big", "-r", "400,300,419,319", "large.pcx"}};
  for (const auto& run : runs) {
    const std::string& picture = run.back();
    SCOPED_TRACE(run[0] + " " + picture);
    int opens = 0;
    const std::vector<std::string> args(run.begin() + 1, run.end());
    for (const std::string& line : TracedCalls(
             dir.path(), run[0], args, traces / (run[0] + "." + picture), "open,openat,openat2")) {
      if (line.find("\"" + picture + "\"") != std::string::npos) ++opens;
    }
    EXPECT_EQ(opens, 1);
  }
}

// An ending signal that comes while a quiet run syncs the file that replaces another, or the one
// it writes in place: strace sends it as the run enters fsync (a slow sync's window, however fast
// the disk), so that it is taken as the sync returns. The run ends by that signal, the temporary
// file is removed or the old bytes put back: the folder as it was, every name, link and byte. With
// no console open, SIGINT is such a signal as SIGTERM is.
struct SyncSignal {
  const char* name;
  int signal;
  bool in_place;  // the target has a second name: it is written in place, not replaced
};
void PrintTo(const SyncSignal& c, std::ostream* os) {
  *os << c.name;
}

class SignalWhileSyncing : public ::testing::TestWithParam<SyncSignal> {};

TEST_P(SignalWhileSyncing, EndsTheRunWithTheOldFileIntact) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  const SyncSignal& c = GetParam();
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "out.pas", kOld);
  if (c.in_place) {
    ASSERT_EQ(link((dir / "out.pas").c_str(), (dir / "other.pas").c_str()), 0);
  }
  const auto before = Snapshot(dir.path());
  const std::string abbrev = sigabbrev_np(c.signal);
  const std::string trace = traces / "trace";
  std::vector<std::string> command =
      testsupport::Traced(trace, "fsync", {"inject=fsync:signal=" + abbrev});
  command.insert(command.end(), {BinPath("brakto"), "-o", "out.pas", "-n", "Picture", "-r",
                                 "100,50,110,60", "picture.pcx"});
  const convtest::ProcessResult r = convtest::RunWithoutTerminal(command, dir.path());
  const std::string said = ReadFile(trace);
  EXPECT_NE(said.find(" fsync("), std::string::npos) << said;
  EXPECT_NE(said.find("+++ killed by SIG" + abbrev + " +++"), std::string::npos) << said;
  EXPECT_EQ(r.code, 128 + c.signal) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectFolder(before, Snapshot(dir.path()), {}, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileSyncing,
                         ::testing::Values(SyncSignal{"TermWhileReplacing", SIGTERM, false},
                                           SyncSignal{"IntWhileReplacing", SIGINT, false},
                                           SyncSignal{"TermWhileWritingInPlace", SIGTERM, true},
                                           SyncSignal{"IntWhileWritingInPlace", SIGINT, true}),
                         [](const auto& item) { return std::string(item.param.name); });

// A quiet run that writes a file sets no handler for the signals that end a run: the text goes into
// a file without a name, which nothing has to remove, until it is given its name, and the ending
// signals are held back for that moment only. strace sends SIGTERM as the run names the file; the
// signal is taken once the file has its name, so the run ends by it with the new text whole under
// the output's name and no temporary name left, over an old file and as a new one.
TEST(Faults, AQuietRunHoldsTheEndingSignalsBackOnlyWhileItNamesItsFile) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "old.pas", kOld);
  const std::vector<std::string> args = {"-n", "Picture", "-r", "100,50,110,60", "picture.pcx"};
  for (const char* output : {"new.pas", "old.pas"}) {
    SCOPED_TRACE(output);
    std::vector<std::string> run = {"-o", output};
    run.insert(run.end(), args.begin(), args.end());
    int ending = 0;
    for (const std::string& line :
         TracedCalls(dir.path(), "brakto", run, traces / output, "rt_sigaction")) {
      for (const char* sig : {"SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGRT", "SIGUSR1"}) {
        if (line.find(sig) != std::string::npos) ++ending;
      }
    }
    EXPECT_EQ(ending, 0) << ReadFile(traces / output);
    EXPECT_EQ(ReadFile(dir / output), ReadFile(DataPath(kRect + ".pas")));
  }

  WriteFile(dir / "old.pas", kOld);
  ASSERT_EQ(unlink((dir / "new.pas").c_str()), 0);
  for (const char* output : {"new.pas", "old.pas"}) {
    SCOPED_TRACE(std::string("SIGTERM at the name, ") + output);
    const std::string trace = traces / (std::string("term.") + output);
    std::vector<std::string> command =
        testsupport::Traced(trace, "linkat,rename", {"inject=linkat:signal=TERM"});
    command.insert(command.end(), {BinPath("brakto"), "-o", output});
    command.insert(command.end(), args.begin(), args.end());
    const convtest::ProcessResult r = convtest::RunWithoutTerminal(command, dir.path());
    const std::string said = ReadFile(trace);
    ASSERT_NE(said.find(" linkat("), std::string::npos) << said;
    EXPECT_NE(said.find("+++ killed by SIGTERM +++"), std::string::npos) << said;
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    EXPECT_EQ(ReadFile(dir / output), ReadFile(DataPath(kRect + ".pas")));
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.pas", "old.pas", "picture.pcx"}));
}

// A quiet run looks at its output's name once for the check (an old file: its entry and whether it
// may be written) and once more as it creates the file (whether it is as the check found it), asks
// the file system's limit for a name once where the name is longer than every file system takes
// (14 bytes), and makes a new file with its mode (no umask asked, no mode set afterwards); an old
// file's mode is set from the old file's.
TEST(Faults, AQuietRunLooksAtItsOutputsNameOnceForTheCheckAndOnceToWrite) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "old.pas", kOld);
  ASSERT_EQ(chmod((dir / "old.pas").c_str(), 0604), 0);
  struct Case {
    const char* output;
    int looks;      // calls that name the output
    int limits;     // statfs calls
    int mode_sets;  // fchmod calls
  };
  for (const Case& c : {Case{"new.pas", 2, 0, 0}, Case{"old.pas", 3, 0, 1},
                        Case{"a-name-of-over-14.pas", 2, 1, 0}}) {
    SCOPED_TRACE(c.output);
    int looks = 0;
    int limits = 0;
    int masks = 0;
    int mode_sets = 0;
    for (const std::string& line :
         TracedCalls(dir.path(), "brakto",
                     {"-o", c.output, "-n", "Picture", "-r", "100,50,110,60", "picture.pcx"},
                     traces / c.output,
                     "stat,lstat,newfstatat,statx,access,faccessat,faccessat2,readlink,"
                     "readlinkat,statfs,fstatfs,umask,fchmod,chmod,fchmodat")) {
      if (line.find("statfs(") != std::string::npos) {
        ++limits;
      } else if (line.find("umask(") != std::string::npos) {
        ++masks;
      } else if (line.find("chmod") != std::string::npos) {
        ++mode_sets;
      } else if (line.find("\"" + std::string(c.output) + "\"") != std::string::npos) {
        ++looks;
      }
    }
    EXPECT_EQ(looks, c.looks) << ReadFile(traces / c.output);
    EXPECT_EQ(limits, c.limits) << ReadFile(traces / c.output);
    EXPECT_EQ(masks, 0) << ReadFile(traces / c.output);
    EXPECT_EQ(mode_sets, c.mode_sets) << ReadFile(traces / c.output);
    EXPECT_EQ(ReadFile(dir / c.output), ReadFile(DataPath(kRect + ".pas")));
  }
  EXPECT_EQ(ModeOf(dir / "old.pas") & 07777, 0604u);
}

// What `getfacl` says of a file's ACL, without the header naming it ("" when it cannot).
std::string AclOf(const std::string& path) {
  const convtest::ProcessResult r =
      convtest::RunWithoutTerminal({"/usr/bin/getfacl", "--omit-header", "--", path}, "/");
  return r.code == 0 ? r.out : std::string();
}

// A new output gets the mode and the ACL a new file that the shell makes in its folder gets: the
// umask's, or the folder's default ACL where it has one.
TEST(Faults, ANewOutputGetsWhatTheShellsNewFileGets) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  for (const char* mask : {"022", "027", "077", "002", "000"}) {
    SCOPED_TRACE(std::string("umask ") + mask);
    unlink((dir / "out.pas").c_str());
    unlink((dir / "shell.pas").c_str());
    const convtest::ProcessResult r =
        Shell(dir, std::string("umask ") + mask + " && \"$B\" -o out.pas $R && : > shell.pas");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ModeOf(dir / "out.pas") & 07777, ModeOf(dir / "shell.pas") & 07777);
  }
  if (access("/usr/bin/setfacl", X_OK) != 0) GTEST_SKIP() << "no setfacl here";
  if (std::system(
          ("setfacl -d -m u::rwx,g::r-x,o::---,u:4321:rwx,m::rwx '" + dir.path() + "'").c_str()) !=
      0) {
    GTEST_SKIP() << "no default ACL on this file system";
  }
  unlink((dir / "out.pas").c_str());
  unlink((dir / "shell.pas").c_str());
  const convtest::ProcessResult r =
      Shell(dir, "umask 077 && \"$B\" -o out.pas $R && : > shell.pas");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string shell = AclOf(dir / "shell.pas");
  ASSERT_NE(shell.find("user:4321:"), std::string::npos) << "the default ACL inherited: " << shell;
  EXPECT_EQ(AclOf(dir / "out.pas"), shell);
  EXPECT_EQ(ModeOf(dir / "out.pas") & 07777, ModeOf(dir / "shell.pas") & 07777);
}

}  // namespace

// Trimbel reads of a 256-colour PCX what it writes from: the header once and the trailer once (the
// trailer with the file's last bytes, in one read), however large the picture; the palette it
// writes is Pillow's. Brakto, which decodes the rows, reads a picture that fits its read-ahead with
// one read.
TEST(Faults, TrimbelReadsTheHeaderAndTheTrailerOnce) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  TempDir traces;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  ASSERT_EQ(std::system(("cd '" + dir.path() +
                         "' && /usr/bin/python3 -c 'from PIL import Image\n"
                         "im = Image.open(\"picture.pcx\")\n"
                         "im.resize((640, 400)).save(\"large.pcx\")\n"
                         "open(\"large.pal\", \"w\").write(\",\".join(str(v >> 2) for v in "
                         "im.getpalette()))'")
                            .c_str()),
            0);
  struct Case {
    std::vector<std::string> run;
    int reads;
    long at_most;  // bytes read from the picture
  };
  const Case cases[] = {
      {{"trimbel", "-o", "pal.pas", "-n", "Pal", "picture.pcx"}, 2, 128 + 1024},
      {{"trimbel", "-o", "pal.pas", "-n", "Pal", "large.pcx"}, 2, 128 + 1024},
      {{"brakto", "-o", "big.pas", "-n", "Big", "-r", "0,0,119,199", "picture.pcx"}, 1, 65536}};
  for (const Case& c : cases) {
    const std::string& picture = c.run.back();
    SCOPED_TRACE(c.run[0] + " " + picture);
    const std::vector<std::string> args(c.run.begin() + 1, c.run.end());
    std::string fd;
    int opens = 0;
    int reads = 0;
    long bytes = 0;
    for (const std::string& line :
         TracedCalls(dir.path(), c.run[0], args, traces / (c.run[0] + "." + picture),
                     "openat,close,read,pread64,readv,preadv,preadv2,mmap")) {
      if (line.find("openat(") != std::string::npos &&
          line.find("\"" + picture + "\"") != std::string::npos) {
        fd = line.substr(line.rfind("= ") + 2);
        ++opens;
      } else if (!fd.empty() && line.find("close(" + fd + ")") != std::string::npos) {
        fd.clear();  // the descriptor's number may name another file from here on
      } else if (!fd.empty() && (line.find("read64(" + fd + ",") != std::string::npos ||
                                 line.find("read(" + fd + ",") != std::string::npos ||
                                 line.find("readv(" + fd + ",") != std::string::npos ||
                                 (line.find("mmap(") != std::string::npos &&
                                  line.find(", " + fd + ", ") != std::string::npos))) {
        ++reads;
        bytes += std::stol(line.substr(line.rfind("= ") + 2));
      }
    }
    ASSERT_EQ(opens, 1);
    EXPECT_EQ(reads, c.reads);
    EXPECT_LE(bytes, c.at_most);
  }
  // The large picture's palette, as Pillow reads it, is what trimbel wrote.
  const std::string pal = ReadFile(dir / "pal.pas");
  std::string values;
  for (size_t at = pal.find("Db "); at != std::string::npos; at = pal.find("Db ", at + 3)) {
    if (!values.empty()) values += ',';
    values += pal.substr(at + 3, pal.find(';', at) - at - 3);
  }
  EXPECT_EQ(values, ReadFile(dir / "large.pal"));
}
