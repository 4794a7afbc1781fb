// What sets one converter apart in the front end: its names, its questions, what it refuses.
#pragma once

namespace converters {

struct Tool {
  const char* name;         // "brakto": diagnostics, usage, version
  const char* Title;        // "Brakto": the banner
  const char* proc_prompt;  // the procedure question
  bool rectangle;           // asks for a rectangle (X1, Y1, X2, Y2)
  bool needs_palette;       // refuses a picture without a palette trailer
};

inline constexpr Tool kBrakto = {"brakto", "Brakto", "Picture procedure......: ", true, false};
inline constexpr Tool kTrimbel = {"trimbel", "Trimbel", "Palette procedure......: ", false, true};

}  // namespace converters
