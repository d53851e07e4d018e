// Picking texts out of an XML document by paths of local element names (prefixes ignored).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace crmkit::xml {

// Reads `body` as an XML document and gives, for each path of `paths` (local element names
// below the root joined by ">", e.g. "Body>Fault>faultcode"), the character data directly inside
// the first element found there; a missing element gives the empty text. Fails when `body` is
// not well-formed XML, or when `root` is not empty and the root element's local name differs.
platform::Result<std::vector<std::string>> PickTexts(std::string_view body, std::string_view root,
                                                     std::span<const std::string_view> paths);

}  // namespace crmkit::xml
