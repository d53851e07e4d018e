// The REST API's error answers: a status and a JSON list of {message, errorCode[, fields]}.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace sim::salesforce {

struct ApiError {
  int status = 400;
  std::string code;
  std::string message;
  // Present on record validation errors, which name the fields at fault.
  std::optional<std::vector<std::string>> fields;
};

// A failure carrying `error` (its text is the message).
platform::Error ApiFailure(ApiError error);

// `[{"message":...,"errorCode":...[,"fields":[...]]}]`
nlohmann::ordered_json ErrorBody(const ApiError& error);

// Serialises JSON for an answer; invalid UTF-8 in stored texts is replaced, never thrown on.
std::string Serialise(const nlohmann::ordered_json& value);

}  // namespace sim::salesforce
