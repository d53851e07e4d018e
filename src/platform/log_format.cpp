// Line layout of the levelled logger: quoting, escaping, multi-line values and styling.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/log.h"

namespace platform::log {
namespace {

// ---- Characters ------------------------------------------------------------------------------

struct Decoded {
  char32_t code_point;
  std::size_t size;
  bool valid;
};

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// One UTF-8 sequence at the start of `s` (not empty). Overlong forms, surrogates and code points
// above U+10FFFF are invalid; an invalid sequence consumes one byte.
Decoded DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  if (s.size() < size) return {0xFFFD, 1, false};
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const bool in_range = i == 1 ? (b >= low && b <= high) : IsContinuation(b);
    if (!in_range) return {0xFFFD, 1, false};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, size, true};
}

struct Range {
  char32_t first;
  char32_t last;
};

// Code points above U+007F that are not printable: Unicode spaces other than the ASCII blank,
// C1 controls, format characters, surrogates, private use, noncharacters, and the planes with
// no assigned graphic characters. Scattered unassigned code points inside used blocks count
// as printable: real text does not carry them, and a complete table would dwarf the logger.
constexpr Range kNotPrintable[] = {
    {0x0080, 0x00A0},    // C1 controls, U+0085 next line, U+00A0 no-break space
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x1680, 0x1680},    // Ogham space mark
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x2000, 0x200F},    // en quad .. hair space, zero-width characters, direction marks
    {0x2028, 0x202F},    // line and paragraph separators, embeddings, narrow no-break space
    {0x205F, 0x206F},    // medium mathematical space, invisible operators, isolates
    {0x3000, 0x3000},    // ideographic space
    {0xD800, 0xF8FF},    // surrogates, private use area
    {0xFDD0, 0xFDEF},    // noncharacters
    {0xFEFF, 0xFEFF},    // byte order mark
    {0xFFF0, 0xFFFB},    // unassigned, interlinear annotation controls
    {0xFFFE, 0xFFFF},    // noncharacters
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0x1FFFE, 0x1FFFF},  // noncharacters
    {0x2FFFE, 0x2FFFF},  {0x3FFFE, 0xE00FF},  // unassigned planes 4 to 13, language tags
    {0xE01F0, 0x10FFFF},                      // rest of plane 14, supplementary private use planes
};

// Printable: graphic characters and the ASCII blank. Other spaces are not printable, so that a
// value never hides a look-alike blank.
bool IsPrintable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp != 0x7F;
  const auto it = std::upper_bound(std::begin(kNotPrintable), std::end(kNotPrintable), cp,
                                   [](char32_t c, const Range& r) { return c < r.first; });
  return it == std::begin(kNotPrintable) || cp > std::prev(it)->last;
}

bool NeedsQuoting(std::string_view value) {
  while (!value.empty()) {
    const Decoded d = DecodeUtf8(value);
    if (!d.valid || d.code_point == 0xFFFD || d.code_point == '"' || d.code_point == '=' ||
        d.code_point == ' ' || !IsPrintable(d.code_point)) {
      return true;
    }
    value.remove_prefix(d.size);
  }
  return false;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendEscape(std::string& out, char32_t cp) {
  static constexpr std::pair<char32_t, char> kNamed[] = {
      {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'\f', 'f'}, {'\v', 'v'}};
  for (const auto& [named, letter] : kNamed) {
    if (cp == named) {
      out += '\\';
      out += letter;
      return;
    }
  }
  if (cp < 0x20) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(cp));
  } else if (cp < 0x10000) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(cp));
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", static_cast<unsigned>(cp));
  }
}

// Writes `text` with non-printable characters escaped (and double quotes too when `in_quotes`).
// Bytes that are not UTF-8 become U+FFFD, keeping the line valid UTF-8.
void AppendEscaped(std::string& out, std::string_view text, bool in_quotes) {
  while (!text.empty()) {
    const Decoded d = DecodeUtf8(text);
    if (in_quotes && d.code_point == '"') {
      out += "\\\"";
    } else if (!d.valid) {
      AppendCodePoint(out, 0xFFFD);
    } else if (IsPrintable(d.code_point)) {
      out.append(text.substr(0, d.size));
    } else {
      AppendEscape(out, d.code_point);
    }
    text.remove_prefix(d.size);
  }
}

void AppendTabsAsBlanks(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
}

// ---- Styling ---------------------------------------------------------------------------------

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kFaint = "\x1b[2m";

struct LevelLook {
  std::string_view label;
  int color256;
  int color_basic;  // the nearest of the 16 basic colours
};

LevelLook LookOf(Level level) {
  switch (level) {
    case Level::Debug:
      return {"DEBU", 63, 94};
    case Level::Info:
      return {"INFO", 86, 96};
    case Level::Warn:
      return {"WARN", 192, 93};
    case Level::Error:
      return {"ERRO", 204, 91};
    case Level::Fatal:
      return {"FATA", 134, 35};
  }
  return {"INFO", 86, 96};
}

class Writer {
 public:
  explicit Writer(Style style) : style_(style) {}

  void Faint(std::string_view text) {
    if (style_ == Style::kNone) {
      out_ += text;
      return;
    }
    out_ += kFaint;
    out_ += text;
    out_ += kReset;
  }
  void Label(Level level) {
    const LevelLook look = LookOf(level);
    if (style_ == Style::k256) {
      fmt::format_to(std::back_inserter(out_), "\x1b[1;38;5;{}m", look.color256);
    } else if (style_ == Style::kBasic) {
      fmt::format_to(std::back_inserter(out_), "\x1b[1;{}m", look.color_basic);
    }
    out_ += look.label;
    if (style_ != Style::kNone) out_ += kReset;
  }
  std::string& out() { return out_; }

 private:
  Style style_;
  std::string out_;
};

// A value with line feeds: "\n  key=\n" then every line as "  │ line", escaped, unquoted.
void AppendMultiLine(Writer& w, std::string_view key, std::string_view value, bool pair_follows) {
  w.out() += "\n  ";
  w.Faint(key);
  w.Faint("=");
  w.out() += '\n';
  while (!value.empty()) {
    const std::size_t end = value.find('\n');
    w.out() += "  ";
    w.Faint("\u2502");
    w.out() += ' ';
    AppendEscaped(w.out(), value.substr(0, end), false);
    const bool last = end == std::string_view::npos || end + 1 == value.size();
    if (!last || pair_follows) w.out() += '\n';
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
  }
}

void AppendValue(std::string& out, std::string_view value) {
  if (value.empty()) {
    out += "\"\"";
  } else if (!NeedsQuoting(value)) {
    out += value;
  } else {
    out += '"';
    AppendEscaped(out, value, true);
    out += '"';
  }
}

}  // namespace

Style ChooseStyle(bool is_terminal, const char* no_color, const char* clicolor,
                  const char* clicolor_force, const char* term) {
  const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  if (set(no_color)) return Style::kNone;
  if (set(clicolor_force) && std::strcmp(clicolor_force, "0") != 0) return Style::kBasic;
  if (clicolor != nullptr && std::strcmp(clicolor, "0") == 0) return Style::kNone;
  if (!is_terminal || !set(term) || std::strcmp(term, "dumb") == 0) return Style::kNone;
  return Style::k256;
}

std::string CallerText(std::string_view file, std::uint_least32_t line) {
  const std::size_t last = file.rfind('/');
  if (last != std::string_view::npos && last > 0) {
    const std::size_t before = file.rfind('/', last - 1);
    if (before != std::string_view::npos) file.remove_prefix(before + 1);
  }
  return fmt::format("{}:{}", file, line);
}

std::string FormatLine(const Line& line, Style style) {
  Writer w(style);
  std::string& out = w.out();
  if (!line.timestamp.empty()) {
    out += line.timestamp;
    out += ' ';
  }
  w.Label(line.level);
  if (!line.caller.empty()) {
    out += ' ';
    w.Faint(fmt::format("<{}>", line.caller));
  }
  if (!line.message.empty()) {
    out += ' ';
    AppendTabsAsBlanks(out, line.message);
  }
  for (auto field = line.fields.begin(); field != line.fields.end(); ++field) {
    if (field->key.empty()) continue;
    std::string key;
    AppendTabsAsBlanks(key, field->key);
    if (field->value.find('\n') != std::string::npos) {
      const bool pair_follows = std::any_of(std::next(field), line.fields.end(),
                                            [](const Field& f) { return !f.key.empty(); });
      AppendMultiLine(w, key, field->value, pair_follows);
      continue;
    }
    out += ' ';
    w.Faint(key);
    w.Faint("=");
    AppendValue(out, field->value);
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return std::move(out);
}

}  // namespace platform::log
