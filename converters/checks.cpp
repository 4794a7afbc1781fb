#include "converters/checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "converters/diagnostics.h"
#include "platform/iolatch.h"
#include "platform/memory.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace {

constexpr int64_t kHeaderSize = 128;
constexpr int64_t kTrailerSize = 769;
constexpr uint8_t kPaletteMarker = 12;
// What of a picture the screen shows.
constexpr int32_t kScreenWidth = platform::kSurfaceWidth;
constexpr int32_t kScreenHeight = platform::kSurfaceHeight;

Refusal RefusePascal(const std::string& PasFile, const std::string& reason) {
  return {true, "The Pascal file \"" + PasFile + "\" " + reason + ".", PasFile, reason, 2, false};
}

std::string Reason(int error) {
  return platform::IoReasonText(error);
}

// Reads exactly `count` bytes at `offset`; false when the file has fewer there.
bool ReadAt(int fd, void* to, size_t count, off_t offset) {
  auto* bytes = static_cast<uint8_t*>(to);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder a new file of this name goes into.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

Refusal CheckPictureFile(const std::string& PcxFile) {
  front.picture_known = false;
  if (PcxFile.empty()) {
    return {true, "No picture file name was given.", "", "no picture file name was given", 2,
            false};
  }
  struct stat st = {};
  if (stat(PcxFile.c_str(), &st) != 0) {
    return RefusePicture(PcxFile, "cannot be opened: " + Reason(errno));
  }
  if (S_ISDIR(st.st_mode)) return RefusePicture(PcxFile, "cannot be opened: " + Reason(EISDIR));
  if (!S_ISREG(st.st_mode)) return RefusePicture(PcxFile, "is not a regular file");
  // Not blocking even if the name was changed into a FIFO since: the opened file is what counts.
  Descriptor fd(open(PcxFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return RefusePicture(PcxFile, "cannot be opened: " + Reason(errno));
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return RefusePicture(PcxFile, "is not a regular file");
  }
  const int64_t size = st.st_size;
  std::array<uint8_t, 128> bytes{};
  if (size < kHeaderSize || !ReadAt(fd.get(), bytes.data(), bytes.size(), 0)) {
    return RefusePicture(PcxFile, "is too short to hold a header (" + std::to_string(size) +
                                      " bytes, a PCX header has 128)");
  }
  const vgaunit::pcx_header header = vgaunit::DecodeHeader(bytes);
  if (!vgaunit::HeaderAccepted(header)) return RefusePicture(PcxFile, "is not a PCX picture");
  if (header.Bits_per_pixel != 8 || header.Nplanes != 1) {
    return RefusePicture(PcxFile, "is not a 256-colour picture (" +
                                      std::to_string(header.Bits_per_pixel) + " bits per pixel, " +
                                      std::to_string(header.Nplanes) +
                                      " planes; 8 bits with 1 plane are needed)");
  }
  if (front.tool != nullptr && front.tool->needs_palette) {
    uint8_t marker = 0;
    if (size < kTrailerSize || !ReadAt(fd.get(), &marker, 1, size - kTrailerSize) ||
        marker != kPaletteMarker) {
      return RefusePicture(PcxFile, "holds no 256-colour palette");
    }
  }
  const int32_t width = int32_t{header.Xmax} - header.Xmin + 1;
  const int32_t height = int32_t{header.Ymax} - header.Ymin + 1;
  if (front.tool != nullptr && front.tool->rectangle) {
    if (width < 1 || height < 1) {
      return RefusePicture(PcxFile, "holds no pixels (its header gives " + std::to_string(width) +
                                        " x " + std::to_string(height) + ")");
    }
    const int32_t needed = std::min(width, kScreenWidth);
    if (header.Bytes_per_line_per_plane < needed) {
      return RefusePicture(PcxFile, "is damaged: its lines hold " +
                                        std::to_string(header.Bytes_per_line_per_plane) +
                                        " bytes, fewer than its width of " + std::to_string(width));
    }
  }
  front.W = static_cast<int16_t>(std::clamp(width, 0, kScreenWidth));
  front.H = static_cast<int16_t>(std::clamp(height, 0, kScreenHeight));
  front.picture_known = true;
  front.picture_dev = st.st_dev;
  front.picture_ino = st.st_ino;
  return {};
}

Refusal CheckPascalFile(const std::string& PasFile) {
  if (PasFile.empty()) return {};  // the standard output
  struct stat st = {};
  if (stat(PasFile.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return RefusePascal(PasFile, "cannot be created: " + Reason(EISDIR));
    if (front.picture_known && st.st_dev == front.picture_dev && st.st_ino == front.picture_ino) {
      return RefusePascal(PasFile, "is the picture file itself");
    }
    if (access(PasFile.c_str(), W_OK) != 0) {
      return RefusePascal(PasFile, "cannot be created: " + Reason(errno));
    }
    if (S_ISREG(st.st_mode)) {
      // The text goes to a new file beside the one the name leads to, links followed.
      char* real = realpath(PasFile.c_str(), nullptr);
      const std::string folder = FolderOf(real != nullptr ? std::string(real) : PasFile);
      std::free(real);
      if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return RefusePascal(PasFile, "cannot be created: " + Reason(errno));
      }
    }
    return {};
  }
  if (errno != ENOENT) return RefusePascal(PasFile, "cannot be created: " + Reason(errno));
  const std::string folder = FolderOf(PasFile);
  struct stat fst = {};
  if (stat(folder.c_str(), &fst) != 0) {
    return RefusePascal(PasFile, "cannot be created: " + Reason(errno));
  }
  if (!S_ISDIR(fst.st_mode)) return RefusePascal(PasFile, "cannot be created: " + Reason(ENOTDIR));
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return RefusePascal(PasFile, "cannot be created: " + Reason(errno));
  }
  return {};
}

bool IsReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 51> kReserved = {
      "and",     "asm",         "array",      "begin",     "case",
      "const",   "constructor", "destructor", "div",       "do",
      "downto",  "else",        "end",        "exports",   "file",
      "for",     "function",    "goto",       "if",        "implementation",
      "in",      "inherited",   "inline",     "interface", "label",
      "library", "mod",         "nil",        "not",       "object",
      "of",      "or",          "packed",     "procedure", "program",
      "record",  "repeat",      "set",        "shl",       "shr",
      "string",  "then",        "to",         "type",      "unit",
      "until",   "uses",        "var",        "while",     "with",
      "xor"};
  std::string lower(word);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kReserved.begin(), kReserved.end(), lower) != kReserved.end();
}

Refusal CheckProcName(const std::string& ProcName) {
  bool identifier = !ProcName.empty() && IsIdentifierStart(ProcName[0]);
  for (const char c : ProcName) {
    if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) identifier = false;
  }
  const char* why = nullptr;
  if (!identifier) {
    why = "it must be a Pascal identifier: a letter or \"_\", then letters, digits and \"_\"";
  } else if (IsReservedWord(ProcName)) {
    why = "it is a reserved word of Pascal";
  }
  if (why == nullptr) return {};
  return {true,     "\"" + ProcName + "\" is no procedure name: " + why + ".",
          ProcName, std::string("the procedure's name is refused: ") + why,
          2,        true};
}

Refusal CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi) {
  if (value >= lo && value <= hi) return {};
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  const std::string reason = lo > hi ? std::string(what) + " has no place left in the picture"
                                     : std::string(what) + " must lie in " + range;
  return {true, std::to_string(value) + " is refused: " + reason + ".", "", reason, 1, false};
}

Refusal CheckRectangle(const std::string& PcxFile, const int64_t (&r)[4]) {
  const std::string corners = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                              std::to_string(r[2]) + "," + std::to_string(r[3]);
  const int64_t w = front.W;
  const int64_t h = front.H;
  std::string why;
  if (r[2] < r[0] || r[3] < r[1]) {
    why = "is empty: X2 must not be less than X1, nor Y2 less than Y1";
  } else if (r[0] < 0 || r[0] > w - 1 || r[2] > w - 1) {
    why = "is not inside the picture: columns run from 0 to " + std::to_string(w - 1);
  } else if (r[1] < 0 || r[1] > h - 1 || r[3] > h - 1) {
    why = "is not inside the picture: rows run from 0 to " + std::to_string(h - 1);
  } else {
    return {};
  }
  const std::string reason = "the rectangle " + corners + " " + why;
  return {true, "The rectangle " + corners + " " + why + ".", PcxFile, reason, 1, false};
}

}  // namespace converters
