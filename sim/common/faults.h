// Fault rules: misbehaviour the shared server injects for requests matching a method and a path.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace sim {

// Path patterns of fault rules are globs over the whole path (query excluded): "*" matches any
// run of characters, "/" included; "?" matches one character; everything else matches itself.
bool GlobMatch(std::string_view pattern, std::string_view path);

// What a fault rule does to a matching request.
enum class FaultAction {
  kRespond,   // answer status, body and content type instead of the handler (state unchanged)
  kDelay,     // wait `delay`, then answer as the handler does
  kDrop,      // close the connection without answering (handler not called)
  kTruncate,  // call the handler, announce its full body length, send half the body, close
};

// Applies to the next `times` requests (a negative count: to every one) whose method equals
// `method` ("" or "*": any method), whose path matches the glob `path` and whose query, decoded,
// matches the glob `query` (e.g. "*FROM Account*" for one SOQL statement). Rules are tried in
// the order they were added; the first one with matches left wins, one rule per request. A rule
// with `skip` above 0 first lets that many matching requests through untouched, so that one
// occurrence of a repeated request can be targeted.
struct FaultRule {
  std::string method;
  std::string path = "*";
  int times = 1;
  FaultAction action = FaultAction::kRespond;
  int status = 500;                               // kRespond
  std::string body;                               // kRespond
  std::string content_type = "application/json";  // kRespond
  std::chrono::milliseconds delay{0};             // kDelay
  // Last, so that positional initialisers written before it still fit.
  std::string query = "*";
  int skip = 0;
};

// Reads a rule from its scenario form, e.g.
//   {"method": "GET", "path": "/v2/*", "times": 2, "action": "respond", "status": 503,
//    "body": {"error": "x"}, "contentType": "application/json"}
//   {"path": "/ws/oauth/token", "action": "delay", "delayMs": 2000}
//   {"path": "*", "action": "drop"}          {"path": "*", "action": "truncate"}
//   {"path": "/v2/queries/*", "skip": 2, "action": "drop"}   (the third matching request)
// A body that is not a JSON text is sent serialised. Unknown members are refused.
platform::Result<FaultRule> FaultRuleFromJson(const nlohmann::json& value);

// GlobMatch over a query string as sent, its form entries decoded ("+" and %XX) and joined again
// with "=" and "&"; a query that does not decode is matched as sent.
bool QueryMatch(std::string_view pattern, std::string_view query);

}  // namespace sim
