// Lenient boolean reading of loosely typed values.
#pragma once

#include "platform/json_value.h"

namespace utils {

// true for the boolean true and for the texts "1", "t" and "true" in any letter case; false for
// everything else: null, false, numbers, lists, objects and every other text (" true", "yes").
bool Bool(const platform::json::Value& value);

}  // namespace utils
