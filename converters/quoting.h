// Names in messages, quoted as GNU tools quote file names in theirs, so that no name can send a
// terminal a sequence of its own (an Esc, a line break) and every name can be typed again.
#pragma once

#include <string>
#include <string_view>

namespace converters {

// As `prog: FILE: reason` shows a name: bare when a shell takes it as it is ("logo.pcx"), else in
// single quotes ('my logo.pcx'), or in double quotes when it holds a single quote and nothing a
// double quote changes ("it's.pcx"); a byte a terminal acts on, or one that is no character, is
// written as the shell writes it in $'...': 'nodir/'$'\033''[?1049h'.
std::string QuotedName(std::string_view name);

// As a sentence on the console shows a name: in double quotes as typed ("my logo.pcx"), unless it
// holds such a byte; then as QuotedName writes it.
std::string NameInText(std::string_view name);

}  // namespace converters
