// The OAuth 2.0 client-credentials login and its token.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/time.h"

namespace rmmapi {

// A token answer of the token endpoint, completed with what the cache needs to renew it.
struct authResponse {
  std::string AccessToken;
  std::string TokenType;        // decoded, never used: requests always say "Bearer"
  int64_t ExpiresIn = 0;        // seconds, as announced
  std::string Scope;            // as granted; the renewal asks for it again
  platform::Instant expiresAt;  // from here on the token counts as expired
  std::string clientID;
  std::string clientSecret;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"access_token", &authResponse::AccessToken},
                      Field{"token_type", &authResponse::TokenType},
                      Field{"expires_in", &authResponse::ExpiresIn},
                      Field{"scope", &authResponse::Scope}};
  }
};

// Makes sure a valid token is cached. With a valid token cached it does nothing; with an expired
// one it renews it with the cached client id, client secret and granted scope, whatever it is
// given; with none it needs exactly three texts, the client id, the client secret and the scope.
// A token counts as expired 60 seconds before its announced lifetime ends, counted from the
// start of the call that obtained it. A failure leaves the cache as it was.
[[nodiscard]] platform::Error Login(std::span<const std::string> credentials);

template <class... Texts>
requires(std::convertible_to<const Texts&, std::string_view>&&...) [[nodiscard]] platform::Error
    Login(const Texts&... credentials) {
  const std::array<std::string, sizeof...(Texts)> list{
      std::string(std::string_view(credentials))...};
  return Login(std::span<const std::string>(list));
}

}  // namespace rmmapi
