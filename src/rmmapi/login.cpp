/*
 * Obtains and caches an OAuth 2.0 client-credentials token. Login reads the clock once and returns
 * early while the cached token has not reached expiresAt. Otherwise it takes credentials from the
 * cache, or from its argument when nothing is cached. requestToken posts them as a form to the
 * token endpoint and decodes the JSON answer. Login replaces the cache only when the answer
 * carries a token and a non-zero lifetime. expiryOf turns that lifetime into an instant with
 * saturating sums, so an extreme expires_in cannot overflow.
 */
#include "rmmapi/login.h"

#include <utility>
#include <vector>

#include "platform/url.h"
#include "rmmapi/vars.h"

namespace rmmapi {
namespace {

using platform::Error;
using platform::Instant;

// Tokens are given up this long before the server says they end.
constexpr int64_t kExpiryMarginSeconds = 60;

// Compares only the point in time and ignores the zone: seconds first, then nanoseconds as the
// tie-break.
bool before(const Instant& a, const Instant& b) {
  if (a.UnixSeconds() != b.UnixSeconds()) return a.UnixSeconds() < b.UnixSeconds();
  return a.Nanosecond() < b.Nanosecond();
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Overflow is only possible when a and b share a sign, so clamping by b's sign is the right
  // direction: INT64_MAX - 10 plus 100 gives INT64_MAX.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

Instant expiryOf(const Instant& start, int64_t expiresIn) {
  // Subtracts the margin: expires_in 3600 gives 3540 seconds, so a token got at 12:00:00 counts as
  // expired from 12:59:00. An expires_in below 60 gives a time before start, so the very next
  // Login renews it.
  const int64_t lifetime = saturatingAdd(expiresIn, -kExpiryMarginSeconds);
  // Keeps the start's nanoseconds and zone; only the whole seconds move.
  return Instant::FromUnix(saturatingAdd(start.UnixSeconds(), lifetime), start.Nanosecond(),
                           start.zone());
}

struct Credentials {
  std::string clientID;
  std::string clientSecret;
  std::string scope;
};

// Asks the token endpoint for a token; the answer is not yet checked.
platform::Result<authResponse> requestToken(const Credentials& credentials) {
  // EncodeForm sorts by key, so the body reads client_id, client_secret, grant_type, scope in that
  // order.
  platform::http::Request request{
      "POST",
      BaseURL() + "/ws/oauth/token",
      {{"Content-Type", "application/x-www-form-urlencoded"}},
      platform::url::EncodeForm({{"grant_type", "client_credentials"},
                                 {"client_id", credentials.clientID},
                                 {"client_secret", credentials.clientSecret},
                                 {"scope", credentials.scope}})};
  auto [response, failure] = httpClient().Do(request);
  // A failure that answerBroke rejects is returned at once as a transport error. The others go on
  // with whatever response came back.
  if (failure && !detail::answerBroke(failure)) return {{}, detail::transportError(failure)};
  if (response.status != 200) {
    // A non-200 answer whose body also failed reports the failure; a complete one reports the
    // status and body.
    if (failure) return {{}, platform::Wrapf(failure, "error reading response body: {}", failure)};
    return {{}, platform::Errorf("error bad status code '{}': {}", response.status, response.body)};
  }
  authResponse answer;
  if (Error e = platform::json::Decode(response.body, answer)) {
    // When the body broke, that failure is reported as the cause in place of the decoding error.
    const Error& cause = failure ? failure : e;
    return {{}, platform::Wrapf(cause, "error decoding response body: {}", cause)};
  }
  return {std::move(answer), {}};
}

}  // namespace

Error Login(std::span<const std::string> credentials) {
  const Instant start = now();
  std::optional<authResponse>& cached = currentAuth();
  // A still-valid cached token means no request at all, and the given credentials are ignored.
  if (cached && before(start, cached->expiresAt)) return {};

  Credentials use;
  if (cached) {
    // Renewal always uses the cached client id, secret and granted Scope, even when new
    // credentials are passed.
    use = {cached->clientID, cached->clientSecret, cached->Scope};
  } else if (credentials.size() != 3) {
    return Error::New("error logging in, no client ID, secret or scope provided");
  } else {
    use = {credentials[0], credentials[1], credentials[2]};
  }

  auto [answer, error] = requestToken(use);
  if (error) return error;
  // Checked before the cache is touched, so a useless answer leaves the old entry in place.
  if (answer.AccessToken.empty() || answer.ExpiresIn == 0) {
    return Error::New("no valid access token found in response");
  }
  // Counted from start, which was read before the request, so the expiry never falls later than
  // the server's lifetime allows.
  answer.expiresAt = expiryOf(start, answer.ExpiresIn);
  // Stored with the token so that later renewals need no arguments.
  answer.clientID = std::move(use.clientID);
  answer.clientSecret = std::move(use.clientSecret);
  cached = std::move(answer);
  return {};
}

}  // namespace rmmapi
