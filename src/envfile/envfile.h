// Environment files: lines of NAME=value (or NAME: value) added to the process environment.
//
// A variable already present in the environment, even with an empty value, is never replaced.
// Values may be quoted: single quotes keep the text literally, double quotes understand \n, \r
// and backslash escapes; unquoted and double-quoted values expand $NAME and ${NAME} from lines
// earlier in the same file (never from the environment).
#pragma once

#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/error.h"

namespace envfile {

// Variable name to value; a name defined twice holds its last value.
using Variables = std::unordered_map<std::string, std::string>;

// Loads each file in order into the process environment (".env" when none is named) and stops
// at the first failure. Nothing from a file that fails to open, read or parse is set; files
// loaded before it stay applied.
[[nodiscard]] platform::Error Load(const std::vector<std::string>& filenames = {});

// Parses a whole stream. Lines longer than 65,535 bytes and read failures are refused before
// any line is interpreted. On a malformed line the error comes with the variables of the lines
// before it.
platform::Result<Variables> Parse(std::istream& stream);

}  // namespace envfile
