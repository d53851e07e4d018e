// White space in the Unicode sense, for trimming UTF-8 text.
#pragma once

#include <string_view>

namespace envfile::detail {

// `text` without the Unicode White_Space characters at either end. Bytes that are not valid
// UTF-8 are not white space.
std::string_view trimSpace(std::string_view text);

}  // namespace envfile::detail
