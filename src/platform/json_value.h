// The loosely typed JSON value: text, number, boolean, object, list or null, known only at run
// time.
#pragma once

#include <nlohmann/json.hpp>

namespace platform::json {

// Values made by this module (ParseValue, decoding into a Value field) hold every number as a
// double, never as an integer. Objects keep their members in ascending byte order of names.
using Value = nlohmann::json;

}  // namespace platform::json
