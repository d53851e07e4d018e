// Field values as a request body gives them and as the simulator stores them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "sim/salesforce/schema.h"

namespace sim::salesforce {

// Reads an ISO 8601 date-time ("2024-04-02T13:01:46Z", with optional fraction and a "Z",
// "+hh:mm" or "+hhmm" zone; no zone means UTC) and gives it in UTC in the form query answers
// use: "2024-04-02T13:01:46.000+0000". Nothing when the text is no date-time.
std::optional<std::string> NormaliseDateTime(std::string_view text);

// The stored form of `given`, a JSON value sent for `field`: null for null and for empty text
// (Salesforce keeps no empty texts), false for a null checkbox, a date-time in UTC, a lookup
// as its 18-character Id. Fails with an ApiError as the service does (JSON_PARSER_ERROR,
// STRING_TOO_LONG, FIELD_INTEGRITY_EXCEPTION, MALFORMED_ID). Whether a looked-up record
// exists is left to the caller.
platform::Result<nlohmann::json> StoredValue(const Field& field, const nlohmann::json& given,
                                             std::string_view key_prefix_of_reference);

}  // namespace sim::salesforce
