// The request and answer values the simulators exchange with the shared server, and the small
// codecs both simulators need.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace sim {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request as received.
struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // as sent, still percent-encoded, without the query
  std::string query;   // as sent after "?", still encoded; empty when there is none
  Headers headers;     // names as sent; order not kept
  std::string body;

  // The first value of header `name` (case-insensitive), or "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// One answer. An empty body sends no Content-Type.
struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  Headers headers;  // extra headers, e.g. Allow
};

// An answer with `value` serialised as its body.
Response JsonResponse(int status, const nlohmann::json& value);

// Decodes an application/x-www-form-urlencoded text (also a raw query string): entries split on
// "&", "+" read as a blank, %XX escapes decoded. Fails on a malformed escape.
platform::Result<std::vector<std::pair<std::string, std::string>>> DecodeForm(
    std::string_view text);

}  // namespace sim
