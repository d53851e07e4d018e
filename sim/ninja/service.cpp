/*
 * Answers the simulated NinjaRMM's HTTP requests. Handle takes the one lock for the whole request
 * and sends the token path to IssueToken. Every other /v2/ path must carry a bearer token with the
 * right scope before Dispatch matches it against the route table and calls the member handler.
 * Tokens live in tokens_ with an expiry taken from Now(), which adds clock_offset_ to the system
 * clock, so AdvanceClock can expire them. Failure, RandomHex and Now touch shared members without
 * locking, so they rely on their caller already holding mutex_.
 */
#include "sim/ninja/service.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "sim/ninja/request_parts.h"

namespace sim::ninja {
namespace {

using nlohmann::json;

constexpr std::string_view kTokenPath = "/ws/oauth/token";
constexpr std::string_view kApiPrefix = "/v2/";

// Keeps empty segments, so "a/b" gives {"a","b"}, "a/" gives {"a",""} and "" gives {""}. A
// trailing slash therefore adds a segment, and "organizations/" cannot match the one-segment
// pattern "organizations".
std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string_view::npos;
       start = slash + 1) {
    segments.push_back(path.substr(start, slash - start));
  }
  segments.push_back(path.substr(start));
  return segments;
}

// Splits on any run of whitespace, so "monitoring  management" gives two words and an empty or
// blank text gives none.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Used for header values, so "Application/JSON; charset=utf-8" still counts as JSON.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

Response OAuthError(int status, std::string_view error) {
  return JsonResponse(status, {{"error", error}});
}

}  // namespace

// A route's pattern is its path below /v2/ with "#" standing for a numeric id.
struct Service::Route {
  std::string_view pattern;
  std::string_view method;
  Response (Service::*handler)(const Request&, const Ids&);
};

// Dispatch lists the methods of every route whose path matches, in this table's order. For
// "organization/5" the Allow header therefore reads "GET, PATCH".
const std::vector<Service::Route>& Service::Routes() {
  static const std::vector<Route> routes = {
      {"organizations-detailed", "GET", &Service::ListOrganizationsDetailed},
      {"organizations", "GET", &Service::ListOrganizations},
      {"organizations", "POST", &Service::CreateOrganization},
      {"organization/#", "GET", &Service::GetOrganization},
      {"organization/#", "PATCH", &Service::UpdateOrganization},
      {"organization/#/custom-fields", "GET", &Service::GetCustomFields},
      {"organization/#/custom-fields", "PATCH", &Service::SetCustomFields},
      {"organization/#/locations", "GET", &Service::ListLocations},
      {"organization/#/locations/#", "PATCH", &Service::UpdateLocation},
      {"organization/#/devices", "GET", &Service::ListDevices},
      {"queries/computer-systems", "GET", &Service::QueryComputerSystems},
      {"queries/operating-systems", "GET", &Service::QueryOperatingSystems},
  };
  return routes;
}

Service::Service(State state) : state_(std::move(state)) {}

Response Service::Handle(const Request& request) {
  std::lock_guard lock(mutex_);
  // The token endpoint is handled before the bearer check, so it needs no Authorization header.
  if (request.path == kTokenPath) {
    if (request.method != "POST") {
      Response refused = Failure(405, "METHOD_NOT_ALLOWED");
      refused.headers.emplace_back("Allow", "POST");
      return refused;
    }
    return IssueToken(request);
  }
  // Paths outside /v2/ get a 404 without any token check.
  if (!request.path.starts_with(kApiPrefix)) return Failure(404, "NOT_FOUND");
  // The gateway checks the token before it looks at the path.
  const std::string_view scope = request.method == "GET" ? "monitoring" : "management";
  if (auto refused = Authenticate(request, scope)) return *refused;
  return Dispatch(request);
}

Response Service::Dispatch(const Request& request) {
  // "/v2/organization/7/locations" becomes {"organization","7","locations"}, which is compared
  // segment by segment with each pattern.
  const auto segments = Split(std::string_view(request.path).substr(kApiPrefix.size()));
  std::vector<std::string_view> allowed;
  for (const Route& route : Routes()) {
    const auto pattern = Split(route.pattern);
    if (pattern.size() != segments.size()) continue;
    Ids ids;
    bool match = true;
    for (std::size_t i = 0; i < pattern.size() && match; ++i) {
      if (pattern[i] == "#") {
        // If a "#" segment does not parse as an id, that route is skipped. The request can then
        // end in a 404 when no other route matches.
        const auto id = ParseId(segments[i]);
        match = id.has_value();
        if (match) ids.push_back(*id);
      } else {
        match = pattern[i] == segments[i];
      }
    }
    if (!match) continue;
    // The body's media type is checked only once both path and method match, so a wrong method
    // gets a 405 before any 415.
    if (route.method == request.method) {
      const bool has_body = request.method == "POST" || request.method == "PATCH";
      if (has_body && !StartsWithIgnoringCase(request.Header("Content-Type"), "application/json")) {
        return Failure(415, "UNSUPPORTED_MEDIA_TYPE");
      }
      return (this->*route.handler)(request, ids);
    }
    allowed.push_back(route.method);
  }
  // A 404 means no route's path matched. A 405 means the path matched but the method did not.
  if (allowed.empty()) return Failure(404, "NOT_FOUND");
  Response refused = Failure(405, "METHOD_NOT_ALLOWED");
  refused.headers.emplace_back("Allow", fmt::format("{}", fmt::join(allowed, ", ")));
  return refused;
}

Response Service::IssueToken(const Request& request) {
  if (!StartsWithIgnoringCase(request.Header("Content-Type"),
                              "application/x-www-form-urlencoded")) {
    return OAuthError(400, "invalid_request");
  }
  auto [entries, error] = DecodeForm(request.body);
  if (error) return OAuthError(400, "invalid_request");
  // Building a std::map from a range keeps the first of any repeated key.
  std::map<std::string, std::string> form(entries.begin(), entries.end());
  // operator[] inserts an empty value for a missing key, so a request without grant_type is
  // rejected here.
  if (form["grant_type"] != "client_credentials") return OAuthError(400, "unsupported_grant_type");
  const auto client =
      std::find_if(state_.clients.begin(), state_.clients.end(), [&form](const OAuthClient& c) {
        return c.id == form["client_id"] && c.secret == form["client_secret"];
      });
  // An empty client_id is refused even when some client's id and secret match the form.
  if (client == state_.clients.end() || form["client_id"].empty()) {
    return OAuthError(401, "invalid_client");
  }
  // With no scope requested, the token gets all of the client's scopes. Each requested scope must
  // be one the client holds, so "monitoring management" asked by a monitoring-only client gives
  // invalid_scope.
  std::vector<std::string> scopes = Words(form["scope"]);
  if (scopes.empty()) scopes = client->scopes;
  for (const std::string& scope : scopes) {
    if (std::find(client->scopes.begin(), client->scopes.end(), scope) == client->scopes.end()) {
      return OAuthError(400, "invalid_scope");
    }
  }
  const std::string token = RandomHex(48);
  // The expiry uses the shifted clock, so advancing past token_lifetime makes Authenticate refuse
  // the token. Expired entries stay in tokens_.
  tokens_[token] = Token{scopes, Now() + std::chrono::seconds(client->token_lifetime)};
  return JsonResponse(200, {{"access_token", token},
                            {"token_type", "Bearer"},
                            {"expires_in", client->token_lifetime},
                            {"scope", fmt::format("{}", fmt::join(scopes, " "))}});
}

std::optional<Response> Service::Authenticate(const Request& request, std::string_view scope) {
  const std::string header = request.Header("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  // The scheme is matched ignoring case, but the token after it must match exactly. A missing or
  // non-Bearer header leads to the same 401.
  const auto token = StartsWithIgnoringCase(header, kScheme)
                         ? tokens_.find(header.substr(kScheme.size()))
                         : tokens_.end();
  // A token stops working at the very instant it expires, not one tick after.
  if (token == tokens_.end() || Now() >= token->second.expires) {
    return JsonResponse(401, {{"error", "not_authenticated"},
                              {"error_description", "Invalid credentials"},
                              {"error_code", 10}});
  }
  const auto& scopes = token->second.scopes;
  // A valid token that lacks the scope gets a 403 rather than a 401, for example a monitoring-only
  // token sending PATCH.
  if (std::find(scopes.begin(), scopes.end(), scope) == scopes.end()) {
    return Failure(403, "INSUFFICIENT_SCOPE");
  }
  return std::nullopt;
}

// Returns a full copy taken under the lock, so callers can read it while requests continue.
State Service::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Service::AdvanceClock(std::chrono::seconds by) {
  std::lock_guard lock(mutex_);
  clock_offset_ += by;
}

Service::Clock::time_point Service::Now() const {
  return Clock::now() + clock_offset_;
}

// Each draw adds 16 zero-padded hex digits, which are then cut to length. 48 takes three draws and
// 8 takes one draw halved.
std::string Service::RandomHex(std::size_t length) {
  std::string out;
  while (out.size() < length) out += fmt::format("{:016x}", random_());
  out.resize(length);
  return out;
}

// The incident id carries the running count in eight hex digits, so the third failure reads
// "sim-00000003-" followed by eight random hex digits.
Response Service::Failure(int status, std::string_view message) {
  ++incidents_;
  return JsonResponse(status,
                      {{"resultCode", "FAILURE"},
                       {"errorMessage", message},
                       {"incidentId", fmt::format("sim-{:08x}-{}", incidents_, RandomHex(8))}});
}

}  // namespace sim::ninja
