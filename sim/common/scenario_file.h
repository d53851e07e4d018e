// Reading a scenario file: one JSON document whose top-level members are the simulators'
// sections ("ninja", "salesforce"); each simulator reads its own section and ignores the rest.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/error.h"

namespace sim {

// Parses the file at `path`. Errors name the file and, for malformed JSON, the line and column
// and what was expected there.
platform::Result<nlohmann::json> ReadScenarioFile(const std::string& path);

}  // namespace sim
