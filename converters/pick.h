// --pick: the rectangles chosen on the picture itself (platform/pick_session.h), handed on as the
// pieces the command line would have given.
#pragma once

#include <string>
#include <vector>

#include "converters/frontend.h"
#include "converters/picture.h"
#include "converters/request.h"
#include "platform/binary_file.h"

namespace converters {

// Shows the whole picture on the run's display with the request's pieces drawn on it and lets
// the person pick; gives back the rectangles picked as -r pieces, numbered after those of the
// request; beside a grid, whose cells are named ProcName1, ProcName2 ..., each is named for the
// number after the cells and the rectangles (ProcName7 behind a grid of 6 cells). A 256-colour
// PCX is decoded from `file`, the one its check opened and left open for the load, never opened
// again by its name; the file is left open at its start. Afterwards the display is attached again
// where the picture is seen (a dialogue, --show). A cancel (exit code 3), a break (255) and a run
// with nothing to show the picture on (2) end the run, with nothing written.
std::vector<PieceOption> PickPieces(const Run& run, const Picture& picture,
                                    platform::BinaryFile& file, const std::string& PcxFile,
                                    const std::string& ProcName);

// The pieces as the command line gives them: "-r 57,50,262,103" ("=NAME" behind one that has a
// name of its own), several apart by a space.
std::string RectangleOptions(const std::vector<PieceOption>& pieces);

}  // namespace converters
