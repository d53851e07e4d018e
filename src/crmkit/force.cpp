/*
 * Builds Salesforce clients and sends their authenticated REST requests. NewClient trims the base
 * URL and gives each client its own HTTP client. httpRequest attaches the session's bearer token,
 * sends one request and turns a non-2xx answer into ParseSalesforceError's error. makeURL joins
 * the instance URL stored at login with the versioned data root, and parseHost reduces a URL to
 * its scheme and host.
 */
#include "crmkit/force.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/url.h"

namespace crmkit {

Client::Client(Key, std::string baseURL, std::string clientID, std::string apiVersion)
    : clientID_(std::move(clientID)),
      apiVersion_(std::move(apiVersion)),
      baseURL_(std::move(baseURL)),
      httpClient_(std::make_shared<const platform::http::Client>()) {}

std::shared_ptr<Client> NewClient(std::string_view baseURL, std::string_view clientID,
                                  std::string_view apiVersion) {
  if (baseURL.ends_with('/')) baseURL.remove_suffix(1);
  return std::make_shared<Client>(Client::Key{}, std::string(baseURL), std::string(clientID),
                                  std::string(apiVersion));
}

bool Client::isLoggedIn() const {
  return !sessionID_.empty();
}

platform::Result<std::string> Client::httpRequest(std::string_view method, std::string url,
                                                  std::optional<std::string> body) const {
  const platform::http::Request request{
      std::string(method),
      std::move(url),
      {{"Authorization", "Bearer " + sessionID_}, {"Content-Type", "application/json"}},
      std::move(body)};
  auto [response, err] = httpClient_->Do(request);
  const bool success = response.status >= 200 && response.status <= 299;
  if (err) {
    // An error answer whose body broke off is still decoded from what arrived.
    const auto* failure = err.As<platform::http::Failure>();
    const bool partial = failure != nullptr && failure->stage == platform::http::Stage::kReceive;
    // An error is returned unchanged unless the body broke off while an answer with a non-zero,
    // non-2xx status was arriving. In that case the partial body is parsed as a Salesforce error.
    if (!partial || response.status == 0 || success) return {{}, err};
  }
  if (success) return {std::move(response.body), {}};
  return {{}, ParseSalesforceError(response.status, response.body)};
}

std::string Client::makeURL(std::string_view path) {
  // Removes every "v", not only a leading one. Because this writes the client, makeURL is not
  // const.
  std::erase(apiVersion_, 'v');
  return fmt::format("{}/services/data/v{}/{}", instanceURL_, apiVersion_, path);
}

std::string parseHost(std::string_view url) {
  auto [parsed, err] = platform::url::Parse(url);
  if (err) return "Failed to parse URL input";
  return fmt::format("{}://{}", parsed.scheme, parsed.host);
}

}  // namespace crmkit
