// The logger's process-wide settings and its output on standard error.
#include "platform/log.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::log {
namespace {

std::atomic<Level> min_level{Level::Info};
std::atomic<bool> timestamps{true};
std::atomic<bool> report_caller{false};

// Serialises output so that a sink sees one line at a time and large lines to a pipe cannot
// mix; the write itself is already a single call.
std::mutex output_mutex;
std::function<void(std::string_view)> test_sink;

Style StderrStyle() {
  static const Style style =
      ChooseStyle(isatty(STDERR_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("CLICOLOR"),
                  std::getenv("CLICOLOR_FORCE"), std::getenv("TERM"));
  return style;
}

void WriteToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a failing standard error
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

template <class Format>
void Emit(const Format& format) {
  const std::lock_guard lock(output_mutex);
  if (test_sink) {
    test_sink(format(Style::kNone));
  } else {
    WriteToStderr(format(StderrStyle()));
  }
}

void Write(Level level, std::string_view msg, std::initializer_list<Field> fields,
           const SourceLocation& where) {
  if (level < min_level.load() && level != Level::Fatal) return;
  const std::string stamp = timestamps.load() ? LogStampText(Instant::Now()) : "";
  const std::string caller =
      report_caller.load() ? CallerText(where.file_name(), where.line()) : "";
  const Line line{level, stamp, caller, msg, std::span(fields.begin(), fields.size())};
  Emit([&](Style style) { return FormatLine(line, style); });
}

}  // namespace

void SetLevel(Level level) {
  min_level.store(level);
}
void SetTimestamps(bool on) {
  timestamps.store(on);
}
void SetReportCaller(bool on) {
  report_caller.store(on);
}

std::optional<Level> ParseLevel(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "debug") return Level::Debug;
  if (lower == "info") return Level::Info;
  if (lower == "warn") return Level::Warn;
  if (lower == "error") return Level::Error;
  if (lower == "fatal") return Level::Fatal;
  return std::nullopt;
}

void Debug(std::string_view msg, std::initializer_list<Field> fields, SourceLocation where) {
  Write(Level::Debug, msg, fields, where);
}
void Info(std::string_view msg, std::initializer_list<Field> fields, SourceLocation where) {
  Write(Level::Info, msg, fields, where);
}
void Warn(std::string_view msg, std::initializer_list<Field> fields, SourceLocation where) {
  Write(Level::Warn, msg, fields, where);
}
void Error(std::string_view msg, std::initializer_list<Field> fields, SourceLocation where) {
  Write(Level::Error, msg, fields, where);
}

void Fatal(std::string_view msg, std::initializer_list<Field> fields, SourceLocation where) {
  Write(Level::Fatal, msg, fields, where);
  std::fflush(nullptr);
  // _Exit, not exit: the fetch threads may still be running, and static destructors or atexit
  // handlers would tear down state under them.
  std::_Exit(1);
}

void SetSinkForTesting(std::function<void(std::string_view line)> sink) {
  const std::lock_guard lock(output_mutex);
  test_sink = std::move(sink);
}

void Basic(std::initializer_list<std::string_view> items) {
  BasicLine(std::span(items.begin(), items.size()));
}

void BasicLine(std::span<const std::string_view> items) {
  std::string line = LogStampText(Instant::Now());
  for (const std::string_view item : items) {
    line += ' ';
    line += item;
  }
  line += '\n';
  Emit([&](Style) { return line; });
}

}  // namespace platform::log
