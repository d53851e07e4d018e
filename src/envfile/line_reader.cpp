/*
 * Reads the stream in 8 KiB chunks and cuts them at line feeds, carrying the unfinished part of a
 * line across chunks in `current`. The length bound is checked as each piece arrives, so one
 * over-long line fails the whole read and no lines are returned. Once the loop ends, bad() tells a
 * real read error apart from end of file.
 */
#include "envfile/line_reader.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace envfile::detail {

namespace {

platform::Error readFailure(int error) {
  if (error == 0) return platform::Error::New("read error");
  return platform::Errorf("read error: {}", std::strerror(error));
}

}  // namespace

platform::Result<std::vector<std::string>> readLines(std::istream& stream) {
  std::vector<std::string> lines;
  std::string current;
  std::array<char, 8192> buffer{};
  // errno is cleared first so that readFailure reports only an error set during this read; with
  // errno still 0 the message is plain "read error".
  errno = 0;
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The final read, which hits end of file, still reports its partial byte count, so that tail
    // is processed before `while (stream)` ends.
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, end);
      // Checked while reading so that a huge line is never held whole.
      if (current.size() + piece.size() > kMaxLineBytes) {
        return {{}, platform::Error::New("line too long")};
      }
      current.append(piece);
      if (end == std::string_view::npos) break;
      // Only a carriage return followed by a line feed is dropped. The length check above already
      // counted it, so 65,535 bytes followed by "\r\n" fail.
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
      chunk.remove_prefix(end + 1);
    }
  }
  if (stream.bad()) return {{}, readFailure(errno)};
  // A last line with no line feed keeps any trailing carriage return. An empty tail adds no line,
  // so "a\n" gives just "a".
  if (!current.empty()) lines.push_back(std::move(current));
  return {std::move(lines), {}};
}

}  // namespace envfile::detail
