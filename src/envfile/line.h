// Interpretation of one line of an environment file.
#pragma once

#include <string>
#include <string_view>

#include "envfile/envfile.h"
#include "platform/error.h"

namespace envfile::detail {

struct Entry {
  std::string name;
  std::string value;
};

// True for a blank line and a comment line (first non-blank character "#").
bool isIgnoredLine(std::string_view line);

// The name and value of a line, with comments removed; `earlier` holds the variables of the
// lines above it, for expansion. Fails on an empty line and on a line without "=" or ":".
platform::Result<Entry> parseLine(std::string_view line, const Variables& earlier);

// The value as written after the separator: trimmed, unquoted, unescaped and expanded.
std::string parseValue(std::string_view text, const Variables& earlier);

// `text` with $NAME, ${NAME} and their variants replaced from `earlier` (empty when undefined);
// \$NAME stays as $NAME.
std::string expandVariables(std::string_view text, const Variables& earlier);

}  // namespace envfile::detail
