// The regular expressions of the environment-file syntax, compiled once.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <string>
#include <string_view>

namespace envfile::detail {

struct Patterns {
  RE2 key;          // the name, without white space and an "export" prefix, in group 1
  RE2 singleQuote;  // a value enclosed in single quotes
  RE2 doubleQuote;  // a value enclosed in double quotes
  RE2 escape;       // a backslash and the character after it
  RE2 unescape;     // a backslash and a character other than "$" (group 1)
  RE2 variable;     // [\]$[(][{]NAME[}] with every part optional but the "$"
};

const Patterns& patterns();

// Groups of one match: groups[0] is the whole match; an unmatched group is empty.
using Groups = const re2::StringPiece*;

// `text` with each non-overlapping match of `pattern`, found from left to right, replaced by
// what `replacement` returns for it.
std::string replaceEach(std::string_view text, const RE2& pattern,
                        const std::function<std::string(Groups)>& replacement);

}  // namespace envfile::detail
