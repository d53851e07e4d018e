// URL pieces: parsing out scheme and host, query-component escaping and form encoding.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform::url {

struct Url {
  std::string scheme;  // lower case, e.g. "https"
  std::string host;    // with ":port" when the text names a port; IPv6 in brackets
};

// Splits `text` into scheme and host. A text without a scheme (a relative reference, or the empty
// text) gives an empty scheme and host. A text with a scheme must be a well-formed URL.
Result<Url> Parse(std::string_view text);

// Escapes `text` for a query component: ASCII letters, digits, "-", "_", ".", "~" unchanged, a
// blank as "+", every other byte as "%" and two upper-case hexadecimal digits.
std::string QueryEscape(std::string_view text);

// The form body "k1=v1&k2=v2": entries ordered by key (entries with equal keys keep their order),
// keys and values escaped as by QueryEscape.
std::string EncodeForm(std::vector<std::pair<std::string, std::string>> entries);

}  // namespace platform::url
