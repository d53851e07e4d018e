// Splits a byte stream into lines, with a bound on the length of each.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "platform/error.h"

namespace envfile::detail {

// Most bytes a line may hold before its line feed, a carriage return included.
inline constexpr std::size_t kMaxLineBytes = 65535;

// Every line of the stream without its line feed; a carriage return right before the line feed
// is dropped and the last line needs none. Fails on a read error or an over-long line.
platform::Result<std::vector<std::string>> readLines(std::istream& stream);

}  // namespace envfile::detail
