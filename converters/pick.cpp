#include "converters/pick.h"

#include <algorithm>
#include <memory>

#include "converters/checks.h"
#include "converters/report.h"
#include "pictures/pictures.h"
#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/pick_session.h"
#include "platform/run.h"

namespace converters {

namespace {

// The picture at its own size, in its own colours: as its check decoded it, or for a 256-colour
// PCX, which the picture library loads later, decoded here from the file its check opened and
// left open for the load (never opened again by its name, which may lead to another file by now:
// the pick shows the picture the check accepted, and the load finds any change). The file is left
// open, back at its start, for the load.
std::shared_ptr<const pictures::Image> SheetImage(const Run& run, const Picture& picture,
                                                  platform::BinaryFile& file,
                                                  const std::string& PcxFile) {
  if (picture.image != nullptr) return picture.image;
  const bool latched = platform::IoLatched();
  auto image = std::make_shared<pictures::Image>();
  if (file.IsOpen()) {
    file.Rewind();
    *image = pictures::Decode(file, pictures::Mapping{}, picture.height);
    file.Rewind();
  } else {
    image->refusal = "cannot be read again to pick on";
  }
  if (!latched) platform::ClearIoLatch();  // this look's failure is the refusal below
  if (!image->refusal.empty()) Report(run, Refusal::OfPicture(PcxFile, image->refusal));
  return image;
}

// The pieces of the request as boxes on the picture: each rectangle, each whole cell of a grid.
std::vector<platform::PickBox> ShownPieces(const Request& request, const Picture& picture) {
  constexpr int64_t kMostShown = 1 << 16;  // a grid of tiny cells is drawn as far as this
  std::vector<platform::PickBox> shown;
  const int64_t width = CutWidth(picture);
  const int64_t height = CutHeight(picture);
  for (const PieceOption& p : request.pieces) {
    if (!p.grid) {
      shown.push_back({static_cast<int32_t>(p.rect[0]), static_cast<int32_t>(p.rect[1]),
                       static_cast<int32_t>(p.rect[2]), static_cast<int32_t>(p.rect[3])});
      continue;
    }
    const int64_t w = p.rect[0];
    const int64_t h = p.rect[1];
    if (w < 1 || h < 1) continue;
    for (int64_t y = p.rect[3]; y + h <= height; y += h) {
      for (int64_t x = p.rect[2]; x + w <= width; x += w) {
        if (static_cast<int64_t>(shown.size()) >= kMostShown) return shown;
        shown.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y),
                         static_cast<int32_t>(x + w - 1), static_cast<int32_t>(y + h - 1)});
      }
    }
  }
  return shown;
}

}  // namespace

std::vector<PieceOption> PickPieces(const Run& run, const Picture& picture,
                                    platform::BinaryFile& file, const std::string& PcxFile,
                                    const std::string& ProcName) {
  const std::shared_ptr<const pictures::Image> image = SheetImage(run, picture, file, PcxFile);
  platform::PickSheet sheet;
  sheet.pixels = image->indices.data();
  sheet.width = image->width;
  sheet.height = image->rows_decoded;
  sheet.stride = static_cast<size_t>(image->width);
  for (size_t i = 0; i < sheet.colours.size(); ++i) {
    const platform::Rgb8 c = image->palette.entries[i];
    sheet.colours[i] = {static_cast<uint8_t>(c.r >> 2), static_cast<uint8_t>(c.g >> 2),
                        static_cast<uint8_t>(c.b >> 2)};
  }
  const platform::PickResult result = platform::PickOnDisplay(
      sheet, CutWidth(picture), CutHeight(picture), ShownPieces(run.request, picture));
  // Without a console, SIGINT ends the run again as it did before the pick.
  if (run.quiet) platform::EndBreaks();
  switch (result.end) {
    case platform::PickEnd::kNoDisplay:
      Report(run, Refusal::OfPickNoDisplay());
    case platform::PickEnd::kBreak:
      platform::console::NoticeBreak();
      platform::EndRun(platform::kExitBreak);
    case platform::PickEnd::kCancelled:
      Report(run, Refusal::OfPickCancelled(PcxFile));
    case platform::PickEnd::kAccepted:
      break;
  }
  if (PictureSeen(run)) platform::AttachDisplay();

  int number = 0;
  int64_t cells = 0;  // of a grid, named ProcName1 ... ProcName<cells>
  for (const PieceOption& p : run.request.pieces) {
    if (!p.grid) {
      number = std::max(number, p.number);
    } else if (p.rect[0] >= 1 && p.rect[1] >= 1) {
      const int64_t columns = std::max<int64_t>(0, (CutWidth(picture) - p.rect[2]) / p.rect[0]);
      const int64_t rows = std::max<int64_t>(0, (CutHeight(picture) - p.rect[3]) / p.rect[1]);
      cells = columns * rows;
    }
  }
  std::vector<PieceOption> picked;
  for (const platform::PickBox& box : result.boxes) {
    PieceOption piece;
    piece.rect[0] = box.x1;
    piece.rect[1] = box.y1;
    piece.rect[2] = box.x2;
    piece.rect[3] = box.y2;
    piece.number = ++number;
    if (cells > 0) piece.name = ProcName + std::to_string(cells + piece.number);
    picked.push_back(piece);
  }
  return picked;
}

std::string RectangleOptions(const std::vector<PieceOption>& pieces) {
  std::string text;
  for (const PieceOption& p : pieces) {
    if (!text.empty()) text += ' ';
    text += "-r " + std::to_string(p.rect[0]) + "," + std::to_string(p.rect[1]) + "," +
            std::to_string(p.rect[2]) + "," + std::to_string(p.rect[3]);
    if (!p.name.empty()) text += "=" + p.name;
  }
  return text;
}

}  // namespace converters
