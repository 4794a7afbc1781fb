// The checks on the answers, made as they are given: the picture file, the Pascal file, the
// procedure's name and the rectangle's numbers. A check is a function of its arguments (the
// request, the source, what an earlier check learnt) and gives back what it learnt, or a refusal
// that names the answer and the reason; no refusal is an empty optional. No check ends the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converters/checked.h"
#include "converters/picture.h"
#include "converters/refusal.h"
#include "converters/request.h"
#include "converters/source.h"
#include "converters/tool.h"
#include "platform/text_file.h"
#include "srcgen/forms.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// What the picture check gives back: the refusal, or the picture it learnt.
using PictureCheck = Checked<Picture>;

// How much of the picture can be cut: all of it.
int32_t CutWidth(const Picture& picture);
int32_t CutHeight(const Picture& picture);

// The picture: opened (only a regular file, so nothing blocks), its header a PCX header of a
// 256-colour picture (8 bits per pixel, 1 plane); for the tool that needs it, a palette trailer;
// for the tool that cuts a rectangle, lines that hold its width.
// `source` has been prepared for the name (PrepareSource). The picture stays open in `file`, the
// file the load goes on from (the picture library's `BlockFile`).
PictureCheck CheckPictureFile(const Tool& tool, const Request& request, const PictureSource& source,
                              const std::string& PcxFile, platform::BinaryFile& file);

// What the load of an accepted picture found: the same refusals as its check, and a refusal when
// it is not the file the check looked at (another file, or the same file written since).
std::optional<Refusal> CheckLoad(const Tool& tool, const Request& request,
                                 const std::string& PcxFile, const Picture& checked,
                                 const vgaunit::LoadReport& load);

// The Pascal file ("" is the standard output): its folder there and writable, not a folder, no
// file the run reads (the picture, the palette file, a flag file: same device and inode); in the
// bin form no terminal. With `try_folder`,
// a file to be made through a temporary file has one made and removed in its folder, so that what
// the folder refuses is said now, before the picture is shown; a run that shows nothing creates
// the file right after the load, where the same refusal ends it with the same line.
// Accepted, it gives back what the name stands for, for the file's Create.
using OutputCheck = Checked<platform::OutputTarget>;
OutputCheck CheckPascalFile(const std::string& PasFile, const Picture& picture, srcgen::Form form,
                            bool try_folder, const std::vector<std::string>& flag_files = {});

// The procedure's name: a Pascal identifier, and no reserved word of Turbo Pascal 7 (compared
// without case); for the C form a C identifier and no keyword of C or C++.
std::optional<Refusal> CheckProcName(const std::string& ProcName, srcgen::Form form);

// One corner number in the dialogue: `value` must lie in lo..hi.
std::optional<Refusal> CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi);

// A rectangle of the command line, against what can be cut of the picture: exit code 1 when it is
// empty or not inside it.
std::optional<Refusal> CheckRectangle(const std::string& PcxFile, const int64_t (&rect)[4],
                                      const Picture& picture);

}  // namespace converters
