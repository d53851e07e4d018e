/*
 * Keeps the client's process-wide state in one lazily built State, and routes every API call
 * through detail::send. send logs in first, which fills the token cache that apiHeaders reads. It
 * then encodes the body, sends it through the shared client, and maps transport, status and decode
 * failures to rmmapi errors.
 */
#include "rmmapi/vars.h"

#include <memory>
#include <utility>

namespace rmmapi {
namespace {

using platform::Error;
using platform::http::Client;

constexpr std::chrono::seconds kTimeout{60};

struct State {
  std::string baseURL{kDefaultBaseURL};
  std::unique_ptr<Client> client = std::make_unique<Client>(platform::http::Options{kTimeout});
  std::optional<authResponse> auth;
  std::function<platform::Instant()> clock;
};

State& state() {
  // This function-local static is built on first call, so the default base URL and the 60-second
  // client exist before any setter runs.
  static State instance;
  return instance;
}

std::vector<platform::http::Header> apiHeaders() {
  // This dereferences the cache unchecked, so callers must have had Login succeed first, as send
  // does.
  return {{"Authorization", "Bearer " + currentAuth()->AccessToken},
          {"Content-Type", "application/json"},
          {"Accept", "application/json"}};
}

}  // namespace

void SetBaseURL(std::string url) {
  state().baseURL = std::move(url);
}

const std::string& BaseURL() {
  return state().baseURL;
}

const Client& httpClient() {
  return *state().client;
}

std::optional<authResponse>& currentAuth() {
  return state().auth;
}

platform::Instant now() {
  const auto& clock = state().clock;
  return clock ? clock() : platform::Instant::Now();
}

namespace testing {

void SetTimeout(std::chrono::milliseconds timeout) {
  // The old client is destroyed here, so a reference from httpClient must not be held across this
  // call.
  state().client = std::make_unique<Client>(platform::http::Options{timeout});
}

void SetClock(std::function<platform::Instant()> clock) {
  state().clock = std::move(clock);
}

void ForgetToken() {
  state().auth.reset();
}

}  // namespace testing

namespace detail {

Error transportError(const Error& failure) {
  const auto* why = failure.As<platform::http::Failure>();
  if (why != nullptr && why->stage == platform::http::Stage::kBuild) {
    return platform::Wrapf(failure, "error creating request: {}", failure);
  }
  return platform::Wrapf(failure, "error sending request: {}", failure);
}

bool answerBroke(const Error& failure) {
  const auto* why = failure.As<platform::http::Failure>();
  return why != nullptr && why->stage == platform::http::Stage::kReceive;
}

Error send(std::string_view method, std::string_view path, const Encoder* encode,
           const Decoder* decode) {
  if (Error e = Login()) return platform::Wrapf(e, "error logging in: {}", e);

  std::string body;
  if (encode != nullptr) {
    if (Error e = (*encode)(body)) return platform::Wrapf(e, "error encoding request body: {}", e);
    // An encoder that writes nothing still leaves the line feed, so only a null encoder sends no
    // body.
    body += '\n';
  }
  platform::http::Request request{std::string(method), BaseURL() + "/v2/" + std::string(path),
                                  apiHeaders(), std::nullopt};
  if (!body.empty()) request.body = std::move(body);

  auto [response, failure] = httpClient().Do(request);
  // A failure in the receive stage is not returned yet, because the status and partial body it
  // left are still checked below.
  if (failure && !answerBroke(failure)) return transportError(failure);
  if (response.status >= 300) {
    // A body cut short still says what it can.
    return platform::Errorf("error bad status code '{}' : {}", response.status, response.body);
  }
  if (decode == nullptr) return {};
  // Only the first JSON value counts, so an answer broken after it is still whole enough.
  if (Error e = (*decode)(response.body)) {
    // When the answer also broke, that transport failure is reported as the cause instead of the
    // decoder's error.
    const Error& cause = failure ? failure : e;
    return platform::Wrapf(cause, "error decoding response body: {}", cause);
  }
  return {};
}

}  // namespace detail
}  // namespace rmmapi
