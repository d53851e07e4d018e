/*
 * Builds error answers: ApiFailure wraps the error as a platform::Error whose text is "code:
 * message", and ErrorBody gives a one-element list.
 */
#include "sim/salesforce/api_error.h"

#include <utility>

namespace sim::salesforce {

platform::Error ApiFailure(ApiError error) {
  std::string text = error.code + ": " + error.message;
  return platform::Error::WithPayload(std::move(text), std::move(error));
}

nlohmann::ordered_json ErrorBody(const ApiError& error) {
  nlohmann::ordered_json entry = {{"message", error.message}, {"errorCode", error.code}};
  if (error.fields) entry["fields"] = *error.fields;
  return nlohmann::ordered_json::array({std::move(entry)});
}

std::string Serialise(const nlohmann::ordered_json& value) {
  // Compact output with no indentation; non-ASCII is kept as it is, not escaped.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace sim::salesforce
