// The converters' shared front end: one run's request, whether a dialogue runs, and what the run
// has read of its inputs. A run is the one value `Run`, made by RunConverter and handed to every
// step that needs it; nothing of it lives at namespace scope.
#pragma once

#include <optional>
#include <utility>

#include "converters/refusal.h"
#include "converters/request.h"
#include "converters/source.h"
#include "converters/tool.h"

namespace converters {

struct Run {
  explicit Run(const Tool& t, Request r = {}) : tool(t), request(std::move(r)) {}

  const Tool& tool;
  const Request request;
  // True when every answer was given: no console, no banner, no dialogue; failures go to the
  // standard error as "prog: file: reason". Set once by OpenFrontEnd.
  bool quiet = false;
  PictureSource source;
};

// Whether a person sees the picture and its preview: in a dialogue, and in a quiet run with --show.
inline bool PictureSeen(const Run& run) {
  return !run.quiet || run.request.show;
}

// Whether the name (-n, or the procedure question) names anything: not when every piece given is
// a rectangle with a name of its own.
bool NameNeeded(const Request& request);

// The front end's start of a run: with every answer given the run is quiet, and the display is
// attached only for --show; else, with a terminal on the standard input, the console is opened and
// the display is attached. Gives back what ends the run instead: no terminal on the standard input
// to ask the answers missing (naming every one of them), or a console that cannot be opened.
std::optional<Refusal> OpenFrontEnd(Run& run);

}  // namespace converters
