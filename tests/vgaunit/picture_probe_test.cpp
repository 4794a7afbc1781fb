// The probe: what one look at a picture file finds (the file, its size, header and trailer), and
// that the loader's own steps find the same in the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tests/support/case_name.h"
#include "tests/vgaunit/fresh_run.h"

namespace vgaunit_test {
namespace {

using testsupport::PcxHeaderFields;
using testsupport::PcxWriter;
using vgaunit::PictureFormat;
using vgaunit::PictureProbe;

// A file made in the folder by `make`, which returns the path to look at, and what a look finds.
struct ProbeCase {
  const char* name;
  std::function<std::string(const std::string& dir)> make;
  bool opened;
  int open_error;
  int64_t size;
  bool header_read;
  PictureFormat format;
  int bits;
  int planes;
  int width;
  int height;
  bool trailer;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

PcxWriter Picture(const PcxHeaderFields& h = HeaderFor(320, 200, 320)) {
  PcxWriter pcx(h);
  pcx.Lines(h.Bytes_per_line_per_plane, 200, Pattern);
  return pcx;
}

int64_t SizeOf(const PcxWriter& pcx) {
  return static_cast<int64_t>(pcx.Bytes().size());
}

PcxHeaderFields Planar() {
  PcxHeaderFields h = HeaderFor(100, 50, 13);
  h.Bits_per_pixel = 4;
  h.Nplanes = 3;
  return h;
}

PcxHeaderFields NotPcx() {
  PcxHeaderFields h = HeaderFor(320, 200, 320);
  h.Manufacturer = 5;
  return h;
}

class Probe : public FreshRun, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  std::string Make() { return GetParam().make(dir_.path()); }
};

TEST_P(Probe, FindsWhatTheFileHolds) {
  const ProbeCase& c = GetParam();
  const PictureProbe p = vgaunit::ProbePicture(Make());
  EXPECT_EQ(p.opened, c.opened);
  EXPECT_EQ(p.open_error, c.open_error);
  EXPECT_EQ(p.size, c.size);
  EXPECT_EQ(p.header_read, c.header_read);
  EXPECT_EQ(p.format, c.format);
  EXPECT_EQ(p.bits, c.bits);
  EXPECT_EQ(p.planes, c.planes);
  EXPECT_EQ(p.width, c.width);
  EXPECT_EQ(p.height, c.height);
  EXPECT_EQ(p.trailer, c.trailer);
  EXPECT_EQ(p.read_error, 0);
  EXPECT_FALSE(platform::IoLatched()) << "a look is no failure of the run";
}

// The loader's open, header and trailer steps find in the file what the probe finds there; only
// the trailer of a file whose header the loader rejects stays unread, as that closes the file.
TEST_P(Probe, TheLoadFindsTheSame) {
  const std::string path = Make();
  const PictureProbe look = vgaunit::ProbePicture(path);
  const PictureProbe load = vgaunit::LoadPicture(path, true).probe;
  EXPECT_EQ(load.opened, look.opened);
  EXPECT_EQ(load.open_error, look.open_error);
  EXPECT_EQ(load.identity, look.identity);
  EXPECT_EQ(load.size, look.size);
  EXPECT_EQ(load.header_read, look.header_read);
  EXPECT_EQ(load.header_bytes, look.header_bytes);
  EXPECT_EQ(load.format, look.format);
  EXPECT_EQ(load.bits, look.bits);
  EXPECT_EQ(load.planes, look.planes);
  EXPECT_EQ(load.trailer, look.trailer && look.format == PictureFormat::Pcx);
}

const PcxWriter kWhole = Picture().Palette(testsupport::TestPalette());
const PcxWriter kBare = Picture();
const PcxWriter kPlanar = Picture(Planar()).Palette(testsupport::TestPalette());
const PcxWriter kNotPcx = Picture(NotPcx()).Palette(testsupport::TestPalette());
// A trailer whose marker is 13: the 769 bytes are there, the marker is not.
const PcxWriter kBadMarker = [] {
  PcxWriter pcx = Picture();
  std::vector<uint8_t> tail(769, 7);
  tail[0] = 13;
  pcx.Tail(tail);
  return pcx;
}();

// Makes the folder's picture p.pcx of `pcx`, cut to its first `truncate_to` bytes when >= 0.
std::function<std::string(const std::string&)> Writes(const PcxWriter& pcx, long truncate_to = -1) {
  return [&pcx, truncate_to](const std::string& d) {
    pcx.Write(d + "/p.pcx", truncate_to);
    return d + "/p.pcx";
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, Probe,
    ::testing::
        Values(
            ProbeCase{"WithTrailer", Writes(kWhole), true, 0, SizeOf(kWhole), true,
                      PictureFormat::Pcx, 8, 1, 320, 200, true},
            ProbeCase{"WithoutTrailer", Writes(kBare), true, 0, SizeOf(kBare), true,
                      PictureFormat::Pcx, 8, 1, 320, 200, false},
            ProbeCase{"MarkerNotTwelve", Writes(kBadMarker), true, 0, SizeOf(kBadMarker), true,
                      PictureFormat::Pcx, 8, 1, 320, 200, false},
            ProbeCase{"FourBitsThreePlanes", Writes(kPlanar), true, 0, SizeOf(kPlanar), true,
                      PictureFormat::Pcx, 4, 3, 100, 50, true},
            ProbeCase{"NoPcxHeader", Writes(kNotPcx), true, 0, SizeOf(kNotPcx), true,
                      PictureFormat::Unknown, 8, 1, 320, 200, true},
            // The header's first 100 bytes: what is there is decoded, the rest is zero.
            ProbeCase{"ShorterThanAHeader", Writes(kWhole, 100), true, 0, 100, false,
                      PictureFormat::Unknown, 8, 1, 320, 200, false},
            // A whole header, but fewer bytes than a trailer: the marker's place is before the
            // start.
            ProbeCase{"ShorterThanATrailer", Writes(kWhole, 700), true, 0, 700, true,
                      PictureFormat::Pcx, 8, 1, 320, 200, false},
            ProbeCase{"Missing", [](const std::string& d) { return d + "/gone.pcx"; }, false,
                      ENOENT, 0, false, PictureFormat::Unknown, 0, 0, 1, 1, false},
            ProbeCase{"AFolder", [](const std::string& d) { return d; }, false,
                      EISDIR, 0, false, PictureFormat::Unknown, 0, 0, 1, 1, false},
            ProbeCase{
                "AFifo",
                [](const std::string& d) {
                  EXPECT_EQ(mkfifo((d + "/f.pcx").c_str(), 0600), 0);
                  return d + "/f.pcx";
                },
                false, platform::kErrNotAFile, 0, false, PictureFormat::Unknown, 0, 0, 1, 1,
                false}),
    testsupport::PrintedName());

// The identity is the file's, whatever name leads to it: a second link is the same file, a copy
// of the same bytes is another.
TEST_F(FreshRun, ProbeIdentityIsTheFiles) {
  const std::string first = Save(kWhole, "a.pcx");
  const std::string copy = Save(kWhole, "b.pcx");
  const std::string link = dir_ / "c.pcx";
  ASSERT_EQ(::link(first.c_str(), link.c_str()), 0);
  struct stat st = {};
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  const PictureProbe a = vgaunit::ProbePicture(first);
  EXPECT_EQ(a.identity, (platform::FileIdentity{st.st_dev, st.st_ino}));
  EXPECT_EQ(vgaunit::ProbePicture(link).identity, a.identity);
  EXPECT_NE(vgaunit::ProbePicture(copy).identity, a.identity);
}

// A look leaves the latch as it found it: a failure latched before it is kept.
TEST_F(FreshRun, ProbeKeepsALatchedFailure) {
  platform::SetIoLatch(EIO, "earlier", platform::IoAction::kWrite);
  const PictureProbe p = vgaunit::ProbePicture(dir_ / "gone.pcx");
  EXPECT_EQ(p.open_error, ENOENT);
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().file, "earlier");
}

}  // namespace
}  // namespace vgaunit_test
