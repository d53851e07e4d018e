// The client's process-wide state (instance base URL, shared HTTP client, token cache) and
// `request`, through which every API operation goes.
//
// None of it is safe for concurrent use: the program makes one NinjaRMM call at a time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/time.h"
#include "rmmapi/login.h"

namespace rmmapi {

inline constexpr std::string_view kDefaultBaseURL = "https://eu.ninjarmm.com";

// The instance base URL, without a trailing "/": the token endpoint is below it at
// "/ws/oauth/token", the API at "/v2/". Start-up sets it from its checked setting.
void SetBaseURL(std::string url);
const std::string& BaseURL();

// The HTTP client every rmmapi request goes through, with its whole-request time-out.
const platform::http::Client& httpClient();

// The token cache: the last accepted token answer, absent until a login succeeds.
std::optional<authResponse>& currentAuth();

// The clock Login reads.
platform::Instant now();

// Meant for tests only: these bend the client's fixed behaviour so that expiry and time-outs can
// be tested without waiting.
namespace testing {
// Replaces the shared HTTP client by one whose time-out is `timeout` (60 s in production).
void SetTimeout(std::chrono::milliseconds timeout);
// Makes Login read `clock` instead of the system clock; an empty function restores it.
void SetClock(std::function<platform::Instant()> clock);
// Empties the token cache, as at program start.
void ForgetToken();
}  // namespace testing

// Marks "nothing" for request's body.
struct NoBody {};
inline constexpr NoBody kNoBody{};

namespace detail {
// Appends the JSON text of the caller's body.
using Encoder = std::function<platform::Error(std::string& out)>;
// Decodes a success answer's body into the caller's result.
using Decoder = std::function<platform::Error(std::string_view body)>;

// The part of request that does not depend on the record types; a null `encode` sends no body,
// a null `decode` asks for no result.
platform::Error send(std::string_view method, std::string_view path, const Encoder* encode,
                     const Decoder* decode);

// The HTTP client's failure in rmmapi's words: "error creating request: ..." when the request
// could not be built, else "error sending request: ...".
platform::Error transportError(const platform::Error& failure);

// True when `failure` broke an answer that had begun: status and the bytes read are known.
bool answerBroke(const platform::Error& failure);
}  // namespace detail

// Sends one authenticated JSON request to the API, `path` being below "/v2/" (with its query
// already encoded), after renewing the token when it has expired. `body` is encoded as JSON with
// a line feed after it, unless it is kNoBody. When `result` is given, a success answer's first
// JSON value is decoded into it.
template <class Body = NoBody, class Result = NoBody>
platform::Error request(std::string_view method, std::string_view path, const Body& body = {},
                        Result* result = nullptr) {
  std::optional<detail::Encoder> encode;
  if constexpr (!std::is_same_v<Body, NoBody>) {
    encode.emplace([&body](std::string& out) { return platform::json::EncodeTo(body, out); });
  }
  std::optional<detail::Decoder> decode;
  if constexpr (!std::is_same_v<Result, NoBody>) {
    if (result != nullptr) {
      decode.emplace(
          [result](std::string_view text) { return platform::json::Decode(text, *result); });
    }
  }
  return detail::send(method, path, encode ? &*encode : nullptr, decode ? &*decode : nullptr);
}

}  // namespace rmmapi
