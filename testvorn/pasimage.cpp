/*
 * Checks the text of one generated Pascal procedure token by token and turns it into a byte image
 * and the C++ source of a header holding that image. Parser pulls tokens one at a time from its
 * Reader, which sets brace comments aside on the way; the converter's name and a picture's sizes
 * come from those comments, so Parser looks at them at fixed points between tokens. The first
 * mismatch throws Stop with a line number and ends the parse, and ReadGenerated hands it back as a
 * fault instead of a procedure. CodeImage and CodeImageSource then work on the finished Procedure
 * and check nothing again.
 */
#include "testvorn/pasimage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace pasimage {

namespace {

enum class Kind { Word, Number, Semicolon, Comma, End };

struct Token {
  Kind kind = Kind::End;
  std::string text;
  int line = 1;
};

struct Comment {
  std::string text;
  int line = 1;
};

// Ignores case, so "BEGIN" and "begin" both match "Begin". The cast to unsigned char is needed
// because std::tolower is undefined for negative values other than EOF, which a plain char above
// 127 can be.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Cuts a token of more than 24 characters, so a long run of digits cannot flood the message. The
// end token has no text and is named in words instead.
std::string Quoted(const Token& t) {
  if (t.kind == Kind::End) return "the end of the file";
  const std::string shown = t.text.size() > 24 ? t.text.substr(0, 24) + "..." : t.text;
  return "'" + shown + "'";
}

// Thrown inside the reader only; ReadGenerated turns it into the result's fault.
struct Stop {
  Fault fault;
};

// Being noreturn, it lets callers go on without an else: HeaderSize dereferences its optional
// right after the check, and Next returns a token only when a branch has filled it.
[[noreturn]] void FailAt(int line, std::string message) {
  throw Stop{{line, std::move(message)}};
}

// Splits the text into words, numbers, ";" and ","; comments in braces are kept aside with the
// line they start on.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Comments and blanks are passed over in a loop, since they can follow each other in any number.
  // At the end of the text each further call gives the End token again.
  Token Next() {
    for (;;) {
      SkipBlanks();
      if (at_ >= text_.size()) return {Kind::End, "", LastLine()};
      const char c = text_[at_];
      if (c == '{') {
        ReadComment();
        continue;
      }
      Token t;
      t.line = line_;
      if (IsWordStart(c)) {
        t.kind = Kind::Word;
        while (at_ < text_.size() && IsWordPart(text_[at_])) t.text += text_[at_++];
      } else if (IsDigit(c)) {
        // A number glued to letters ("12ab") is no number and no name.
        t.kind = Kind::Number;
        while (at_ < text_.size() && IsWordPart(text_[at_])) t.text += text_[at_++];
        // The loop above also takes letters and underscores, so "12ab" arrives here whole and
        // fails as one token rather than splitting into 12 and "ab". A Number token that gets out
        // holds only the digits 0 to 9.
        for (char d : t.text) {
          if (!IsDigit(d)) FailAt(t.line, "'" + t.text + "' is not a decimal byte value");
        }
      } else if (c == ';' || c == ',') {
        t.kind = c == ';' ? Kind::Semicolon : Kind::Comma;
        t.text = std::string(1, c);
        ++at_;
      } else {
        FailAt(line_, Unexpected(c));
      }
      return t;
    }
  }

  const std::vector<Comment>& comments() const { return comments_; }

 private:
  // Only visible ASCII is echoed as it is; a control character or a byte from 127 up is given by
  // its decimal code, such as "character 26".
  static std::string Unexpected(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '$') return "'$': hexadecimal values are not what the converters write";
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "' is not understood here";
    return "character " + std::to_string(u) + " is not understood here";
  }

  // The end of the file is reported on its last line.
  int LastLine() const {
    // A final newline has already moved line_ on to a line without text: for "a\n" line_ is 2 and
    // the line reported is 1.
    return (!text_.empty() && text_.back() == '\n' && line_ > 1) ? line_ - 1 : line_;
  }

  void SkipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++at_;
    }
  }

  // Comments do not nest: the first '}' closes, and a '{' inside is plain text. Newlines are
  // counted here as well as in SkipBlanks, or the lines of later tokens would be too low.
  void ReadComment() {
    Comment comment;
    comment.line = line_;
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) FailAt(comment.line, "comment '{' is not closed");
      const char c = text_[at_++];
      if (c == '}') break;
      if (c == '\n') ++line_;
      comment.text += c;
    }
    comments_.push_back(std::move(comment));
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
  std::vector<Comment> comments_;
};

// The value after "Label.....: " on a line of a header comment that starts with `label`, and the
// line it stands on.
std::optional<std::string> HeaderField(const std::vector<Comment>& comments, std::string_view label,
                                       int& line) {
  for (const Comment& c : comments) {
    int at_line = c.line;
    size_t start = 0;
    // When no newline is left, end is the text's size and start becomes size + 1, which ends the
    // loop. An empty last line is still looked at.
    while (start <= c.text.size()) {
      size_t end = c.text.find('\n', start);
      if (end == std::string::npos) end = c.text.size();
      std::string_view l(c.text.data() + start, end - start);
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.remove_suffix(1);
      if (l.substr(0, label.size()) == label) {
        const size_t colon = l.find(':');
        if (colon != std::string_view::npos) {
          std::string_view value = l.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
          line = at_line;
          return std::string(value);
        }
      }
      start = end + 1;
      ++at_line;
    }
  }
  return std::nullopt;
}

bool CommentsMention(const std::vector<Comment>& comments, std::string_view text) {
  return std::ranges::any_of(
      comments, [text](const Comment& c) { return c.text.find(text) != std::string::npos; });
}

// A missing field is reported on fallback_line, a malformed one on its own line, which HeaderField
// has put in `line`.
int HeaderSize(const std::vector<Comment>& comments, std::string_view label, int fallback_line) {
  int line = fallback_line;
  const auto value = HeaderField(comments, label, line);
  if (!value) FailAt(fallback_line, "the header comment gives no " + std::string(label));
  const std::string_view v = *value;
  // The minus sign is not counted as a digit, so a lone "-" has none and fails. At most six digits
  // keep the value within an int, and stop != end rejects text behind the number: "320" passes,
  // "320 dots" does not.
  const size_t digits = !v.empty() && v.front() == '-' ? v.size() - 1 : v.size();
  int n = 0;
  const char* const end = v.data() + v.size();
  const auto [stop, error] = std::from_chars(v.data(), end, n);
  if (digits == 0 || digits > 6 || error != std::errc{} || stop != end) {
    FailAt(line, "'" + *value + "' is not a size");
  }
  return n;
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view expected_name)
      : reader_(text), expected_name_(expected_name) {}

  Procedure Run() {
    Procedure p;
    Token t = reader_.Next();
    if (t.kind == Kind::End) FailAt(t.line, "no procedure in the file");
    if (!IsWord(t, "Procedure")) FailAt(t.line, "expected 'Procedure', found " + Quoted(t));
    const int procedure_line = t.line;
    // Must come before the next token is read: the Reader holds just the comments ahead of
    // 'Procedure' now, and one further on must not decide the variant.
    ReadVariant(p, procedure_line);

    t = reader_.Next();
    if (t.kind != Kind::Word) FailAt(t.line, "expected the procedure's name, found " + Quoted(t));
    if (!SameWord(t.text, expected_name_)) {
      FailAt(t.line, "procedure '" + t.text + "' is not the one the program uses ('" +
                         std::string(expected_name_) + "')");
    }
    p.name = t.text;
    Expect(Kind::Semicolon, "';' after the procedure's name");
    if (t = reader_.Next(); !IsWord(t, "Begin")) {
      FailAt(t.line, "expected 'Begin', found " + Quoted(t));
    }
    // Reading 'Begin' has collected the comments up to it, so the sizes may stand before or after
    // the procedure's name. They must be set before ReadBlock, which compares the number of values
    // with them.
    if (p.variant == Variant::Picture) {
      p.width = HeaderSize(reader_.comments(), "X size", procedure_line);
      p.height = HeaderSize(reader_.comments(), "Y size", procedure_line);
    }
    if (t = reader_.Next(); !IsWord(t, "Asm")) FailAt(t.line, "expected 'Asm', found " + Quoted(t));

    ReadBlock(p);

    Expect(Kind::Semicolon, "';' after the 'End' of the block");
    if (t = reader_.Next(); !IsWord(t, "End")) {
      FailAt(t.line, "expected the 'End' of the procedure, found " + Quoted(t));
    }
    Expect(Kind::Semicolon, "';' after the 'End' of the procedure");
    if (t = reader_.Next(); t.kind != Kind::End) {
      FailAt(t.line, "text after the end of the procedure: " + Quoted(t));
    }
    return p;
  }

 private:
  static bool IsWord(const Token& t, std::string_view word) {
    return t.kind == Kind::Word && SameWord(t.text, word);
  }

  void Expect(Kind kind, const std::string& what) {
    const Token t = reader_.Next();
    if (t.kind != kind) FailAt(t.line, "expected " + what + ", found " + Quoted(t));
  }

  // The header comment ahead of the procedure names the converter, and so the variant.
  void ReadVariant(Procedure& p, int procedure_line) {
    // A reference to the Reader's own list, which grows as tokens are read; here none is read
    // while it is in use.
    const auto& comments = reader_.comments();
    if (CommentsMention(comments, "generated by Brakto")) {
      p.variant = Variant::Picture;
    } else if (CommentsMention(comments, "generated by Trimbel")) {
      p.variant = Variant::Palette;
    } else {
      FailAt(comments.empty() ? procedure_line : comments.front().line,
             "no header comment naming the converter that made the file (Brakto or Trimbel)");
    }
  }

  // Checks one value against the variant's range and the room left; the caller appends it. The
  // size test comes before the append, so p.data never holds more than kMaxDataBytes.
  static uint8_t Value(const Token& t, const Procedure& p) {
    if (t.kind != Kind::Number) FailAt(t.line, "expected a byte value, found " + Quoted(t));
    // The token is all digits; one too large for an unsigned is over 255 as well.
    unsigned v = 0;
    const char* const end = t.text.data() + t.text.size();
    // On overflow from_chars leaves v at 0, which would pass as a valid byte, so the error code
    // has to be tested too.
    if (std::from_chars(t.text.data(), end, v).ec != std::errc{} || v > 255) {
      FailAt(t.line, "value " + t.text + " is over 255");
    }
    if (p.variant == Variant::Palette && v > 63) {
      FailAt(t.line, "value " + t.text + " is no 6-bit colour value (0 to 63)");
    }
    if (p.data.size() >= kMaxDataBytes) FailAt(t.line, "more values than one code segment holds");
    return static_cast<uint8_t>(v);
  }

  // Db lines up to the block's "End".
  void ReadBlock(Procedure& p) {
    // Kept because faults about the number of values can be found only once the block is over;
    // they are reported on the line of its 'End'.
    int end_line = 0;
    for (;;) {
      Token t = reader_.Next();
      if (IsWord(t, "End")) {
        end_line = t.line;
        break;
      }
      if (!IsWord(t, "Db")) FailAt(t.line, "expected 'Db' or 'End', found " + Quoted(t));
      t = reader_.Next();
      if (t.kind != Kind::Number) {
        FailAt(t.line, "expected a byte value after 'Db', found " + Quoted(t));
      }
      p.data.push_back(Value(t, p));
      // Each comma must be followed by a value, so "Db 1,2;" gives two bytes while "Db 1,;" fails
      // in Value on the semicolon.
      for (;;) {
        t = reader_.Next();
        if (t.kind == Kind::Semicolon) break;
        if (t.kind != Kind::Comma) {
          FailAt(t.line, "expected ',' or ';' after a value, found " + Quoted(t));
        }
        p.data.push_back(Value(reader_.Next(), p));
      }
    }
    if (p.data.empty()) FailAt(end_line, "the block holds no Db values");
    const long count = static_cast<long>(p.data.size());
    if (p.variant == Variant::Picture) {
      // Widened before multiplying, as two six-digit sizes can exceed an int. A header of 320 and
      // 200 asks for exactly 64000 values.
      const long size = static_cast<long>(p.width) * p.height;
      if (count != size) {
        FailAt(end_line, "the block holds " + std::to_string(count) +
                             " values, but the header's X size and Y size give " +
                             std::to_string(p.width) + " x " + std::to_string(p.height) + " = " +
                             std::to_string(size));
      }
    } else if (count != 768) {
      FailAt(end_line, "a palette block holds 768 values, this one " + std::to_string(count));
    }
  }

  Reader reader_;
  std::string_view expected_name_;
};

}  // namespace

// The procedure is assigned only when Run returns, so a failed parse leaves it empty and never
// half filled. Only Stop is caught; other exceptions, such as a failed allocation, reach the
// caller.
ReadResult ReadGenerated(std::string_view text, std::string_view expected_name) {
  ReadResult result;
  try {
    result.procedure = Parser(text, expected_name).Run();
  } catch (const Stop& stop) {
    result.fault = stop.fault;
  }
  return result;
}

std::vector<uint8_t> CodeImage(const Procedure& procedure) {
  std::vector<uint8_t> image;
  image.reserve(kEntrySequence.size() + procedure.data.size() + kExitSequence.size());
  for (uint8_t b : kEntrySequence) image.push_back(b);
  for (uint8_t b : procedure.data) image.push_back(b);
  for (uint8_t b : kExitSequence) image.push_back(b);
  return image;
}

// The C++ names come from `symbol`, the string in the CodeImage from the file's own spelling; the
// two can differ in case, since the parser compares names without it. Logo gives the array
// kLogoCode.
std::string CodeImageSource(const Procedure& procedure, std::string_view symbol,
                            std::string_view source_name) {
  const std::vector<uint8_t> image = CodeImage(procedure);
  std::string array = "k";  // appended, not added up: GCC 12 at -O3 sees an overlapping copy
  array += symbol;
  array += "Code";
  std::string out;
  out += "// Made at build time from " + std::string(source_name) + ": the code of procedure " +
         procedure.name + " as the compiler lays it out,\n";
  out += "// the entry sequence, the " + std::to_string(procedure.data.size()) +
         " Db bytes and the exit sequence. Edit the Pascal file, not this one.\n";
  out += "#pragma once\n\n#include \"testvorn/codeimage.h\"\n\n";
  out += "namespace testvorn::code {\n\n";
  out += "inline constexpr uint8_t " + array + "[" + std::to_string(image.size()) + "] = {\n";
  // One entry such as " 0xFF," takes six characters and the terminating zero, so it fits.
  char hex[8];
  for (size_t i = 0; i < image.size(); ++i) {
    if (i % 16 == 0) out += "   ";
    std::snprintf(hex, sizeof hex, " 0x%02X,", image[i]);
    out += hex;
    // Breaks after every 16th byte and after the last one: 20 bytes give rows of 16 and 4, and 32
    // bytes end with a single newline, as both conditions meet on the same byte.
    if (i % 16 == 15 || i + 1 == image.size()) out += "\n";
  }
  out += "};\n\n";
  // The parser sets width and height only for a picture; for a palette the values Procedure starts
  // with are written.
  out += "inline constexpr CodeImage " + std::string(symbol) + " = {\"" + procedure.name + "\", " +
         array + ", sizeof " + array + ", " + std::to_string(procedure.width) + ", " +
         std::to_string(procedure.height) + "};\n\n";
  out += "}  // namespace testvorn::code\n";
  return out;
}

}  // namespace pasimage
