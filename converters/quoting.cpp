/*
 * Turns a file name into text for a message by scanning its bytes, one UTF-8 character at a time.
 * QuotedName makes two passes: the first finds the simplest quoting that will do, and the second,
 * run only when neither bare nor double quotes fit, builds a chain of shell-quoted pieces.
 * NameInText has a lighter test and hands over to QuotedName at the first byte that must not reach
 * a terminal. Both rely on PrintableUtf8 for bytes from 0x80 up.
 */
#include "converters/quoting.h"

namespace converters {

namespace {

// Bytes a shell takes as they are, anywhere in a word.
bool Plain(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // '#' and '~' count as plain here because they matter to a shell at the start of a word, which
  // QuotedName tests separately.
  switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case '@':
    case ']':
    case '_':
    case '{':
    case '}':
    case '#':
    case '~':
      return true;
    default:
      return false;
  }
}

// The length of the UTF-8 character at the start of `s` that a terminal shows (no C1 control),
// or 0 when the bytes there are no such character.
size_t PrintableUtf8(std::string_view s) {
  // `s` must not be empty. For E2 82 AC the lead leaves 2, the next byte makes 0x82 and the last
  // 0x20AC, so the length is 3.
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if ((byte & 0xC0U) != 0x80U) return 0;
    code = (code << 6U) | (byte & 0x3FU);
  }
  // Indexed by length, the smallest code that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused as an overlong form; surrogates are refused too.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls act on a terminal
  return length;
}

void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      // Three octal digits, high bits first: 0x1B gives \033 and 0xFF gives \377.
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6U) & 7U));
      out += static_cast<char>('0' + ((c >> 3U) & 7U));
      out += static_cast<char>('0' + (c & 7U));
  }
}

}  // namespace

std::string QuotedName(std::string_view name) {
  bool bare = !name.empty() && name[0] != '#' && name[0] != '~';
  bool controls = false;
  bool single = false;
  bool double_special = false;  // a byte that double quotes do not keep as it is
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      const size_t n = PrintableUtf8(name.substr(i));
      if (n == 0) {
        // A byte that starts no valid character is treated like a control, which rules out double
        // quotes, and the scan resumes at the very next byte.
        controls = true;
        bare = false;
        ++i;
      } else {
        i += n;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F) controls = true;
    if (c == '\'') single = true;
    if (c == '$' || c == '`' || c == '\\' || c == '"' || c == '!') double_special = true;
    if (!Plain(c)) bare = false;
    ++i;
  }
  if (bare) return std::string(name);
  if (single && !controls && !double_special) return "\"" + std::string(name) + "\"";
  std::string out;
  // At most one of the two is ever true, since each kind of quote is closed before the other
  // opens; one closing quote at the end is therefore enough.
  bool open = false;    // inside '...'
  bool escape = false;  // inside $'...'
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    size_t n = 1;
    bool shown = c >= 0x20 && c != 0x7F;
    if (c >= 0x80) {
      n = PrintableUtf8(name.substr(i));
      shown = n != 0;
      if (n == 0) n = 1;
    }
    if (!shown) {
      if (open) {
        out += '\'';
        open = false;
      }
      if (!escape) {
        // A name that begins with such a byte starts with an empty pair of quotes: a lone line
        // break becomes ''$'\n'.
        if (out.empty()) out += "''";
        out += "$'";
        escape = true;
      }
      AppendEscape(out, c);
    } else {
      if (escape) {
        out += '\'';
        escape = false;
      }
      // A single quote cannot stand inside '...', so it is written between two pieces: it's $5
      // becomes 'it'\''s $5'.
      if (c == '\'') {
        if (open) {
          out += '\'';
          open = false;
        }
        out += "\\'";
      } else {
        if (!open) {
          out += '\'';
          open = true;
        }
        out.append(name.substr(i, n));
      }
    }
    i += n;
  }
  if (open || escape) out += '\'';
  // Only an empty name gets here with nothing written.
  if (out.empty()) out = "''";
  return out;
}

// Quotes, blanks and dollar signs stay as typed, since this form is for reading and not for a
// shell: a"b becomes "a"b".
std::string NameInText(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return QuotedName(name);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = PrintableUtf8(name.substr(i));
    if (n == 0) return QuotedName(name);
    i += n;
  }
  std::string text(1, '"');
  text.append(name);
  text += '"';
  return text;
}

}  // namespace converters
