// One look at a picture file: the steps the loader takes to open it, read its header and find its
// palette trailer, made without decoding a line, for a caller that judges a picture before it is
// loaded.
#include "platform/iolatch.h"
#include "vgaunit/vgaunit.h"

namespace vgaunit {

void DescribeHeader(PictureProbe& probe) {
  const pcx_header& h = probe.header = DecodeHeader(probe.header_bytes);
  probe.format =
      probe.header_read && HeaderAccepted(h) ? PictureFormat::Pcx : PictureFormat::Unknown;
  probe.width = int32_t{h.Xmax} - h.Xmin + 1;
  probe.height = int32_t{h.Ymax} - h.Ymin + 1;
  probe.bits = h.Bits_per_pixel;
  probe.planes = h.Nplanes;
}

bool ReadHeaderBytes(platform::BinaryFile& file, std::array<uint8_t, kHeaderSize>& bytes) {
  return file.ReadExact(bytes.data(), bytes.size()) == bytes.size();
}

bool FindTrailerMarker(platform::BinaryFile& file, int64_t size) {
  // Before the start of a file shorter than the trailer: the marker read then delivers nothing.
  file.Seek(size - int64_t{kTrailerSize});  // sizes are 64-bit
  uint8_t marker = 0;
  return file.ReadExact(&marker, 1) == 1 && marker == kPaletteMarker;
}

namespace {

// The look itself, through `file`, left open behind it.
PictureProbe Look(std::string_view name, platform::BinaryFile& file) {
  const bool latched = platform::IoLatched();
  PictureProbe probe;
  file.Open(name);
  probe.opened = file.IsOpen();
  if (!probe.opened) {
    probe.open_error = file.FirstFailure();
  } else {
    file.Identity(probe.identity.device, probe.identity.inode);
    probe.size = file.SizeAtOpen();
    probe.header_read = ReadHeaderBytes(file, probe.header_bytes);
    probe.trailer = FindTrailerMarker(file, probe.size);
    probe.read_error = file.FirstFailure();
  }
  DescribeHeader(probe);
  if (!latched) platform::ClearIoLatch();
  return probe;
}

}  // namespace

PictureProbe ProbePicture(std::string_view name) {
  platform::BinaryFile file;
  return Look(name, file);
}

PictureProbe ProbePictureToLoad(std::string_view name, platform::BinaryFile& file) {
  const PictureProbe probe = Look(name, file);
  // A look that failed on the open file leaves nothing worth keeping.
  if (probe.opened && probe.read_error != 0) file.Close();
  return probe;
}

}  // namespace vgaunit
