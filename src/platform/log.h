// The process-wide levelled logger on standard error, and the basic line logger.
//
// A levelled line: [timestamp] LABEL [<dir/file.cpp:LINE>] [message] [key=value ...], then a
// line feed. Values are written bare when they can be read back unambiguously, else quoted and
// escaped; values holding line feeds are laid out on indented lines of their own.
// The logger starts at Info with timestamps on and caller reporting off. Every line is built
// whole in memory and written with a single write, so lines from several threads never mix.
//
//   platform::log::Debug("Get salesforce active accounts", {{"count", n}});
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <version>

#include "platform/textform.h"

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform::log {

enum class Level { Debug, Info, Warn, Error, Fatal };

// The call site of a log call. std::source_location where the library has it; otherwise the
// same two facts from the compiler builtins (clang 14 with libstdc++ 12 lacks it).
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr std::uint_least32_t line() const { return static_cast<std::uint_least32_t>(line_); }

 private:
  constexpr SourceLocation(const char* file, int line) : file_(file), line_(line) {}
  const char* file_;
  int line_;
};
#endif

// One key/value pair; the value is rendered at once in its default text form (ToText).
struct Field {
  template <class T>
  Field(std::string_view k, const T& v) : key(k), value(ToText(v)) {}
  std::string_view key;
  std::string value;
};

void SetLevel(Level level);
void SetTimestamps(bool on);
void SetReportCaller(bool on);

// "debug", "info", "warn", "error" or "fatal" in any letter case; nothing else (no trimming).
std::optional<Level> ParseLevel(std::string_view text);

void Debug(std::string_view msg, std::initializer_list<Field> fields = {},
           SourceLocation where = SourceLocation::current());
void Info(std::string_view msg, std::initializer_list<Field> fields = {},
          SourceLocation where = SourceLocation::current());
void Warn(std::string_view msg, std::initializer_list<Field> fields = {},
          SourceLocation where = SourceLocation::current());
void Error(std::string_view msg, std::initializer_list<Field> fields = {},
           SourceLocation where = SourceLocation::current());
// Writes the line whatever the level, then ends the process with exit status 1 at once:
// no static destructors or atexit handlers run, since other threads may still be using them.
[[noreturn]] void Fatal(std::string_view msg, std::initializer_list<Field> fields = {},
                        SourceLocation where = SourceLocation::current());

// Sends whole lines (line feed included, never styled) to `sink` instead of standard error;
// nullptr restores standard error. Calls to the sink are serialised.
void SetSinkForTesting(std::function<void(std::string_view line)> sink);

// The basic line logger: "YYYY/MM/DD HH:MM:SS item item...\n" in local time; no level, no
// quoting. The variadic form renders each item in its default text form.
void Basic(std::initializer_list<std::string_view> items);
void BasicLine(std::span<const std::string_view> items);
template <class... T>
requires(sizeof...(T) > 0) void Basic(const T&... items) {
  const std::string texts[] = {ToText(items)...};
  std::string_view views[sizeof...(T)];
  for (std::size_t i = 0; i < sizeof...(T); ++i) views[i] = texts[i];
  BasicLine(views);
}

// Pure line formatting, for tests and benchmarks.

// How a line is styled with terminal escape sequences; styling never changes a character.
enum class Style { kNone, kBasic, k256 };

// The style for standard error: `is_terminal` tells whether fd 2 is one; the other arguments
// are NO_COLOR, CLICOLOR, CLICOLOR_FORCE and TERM, nullptr when unset.
Style ChooseStyle(bool is_terminal, const char* no_color, const char* clicolor,
                  const char* clicolor_force, const char* term);

struct Line {
  Level level = Level::Info;
  std::string_view timestamp;  // left out when empty
  std::string_view caller;     // "dir/file.cpp:12"; left out when empty
  std::string_view message;
  std::span<const Field> fields;
};

// The whole line, line feed included.
std::string FormatLine(const Line& line, Style style = Style::kNone);
// "dir/file.cpp:LINE" from a source path and line: the path's last two components.
std::string CallerText(std::string_view file, std::uint_least32_t line);

}  // namespace platform::log
