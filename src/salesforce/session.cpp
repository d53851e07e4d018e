/*
 * Holds the login endpoint and the single session client as function-local statics, each built on
 * first use. SetLoginURL must run before Init for Init to use the new endpoint, since Init reads
 * it when it makes the client.
 */
#include "salesforce/session.h"

#include <fmt/format.h>

#include <utility>

namespace salesforce {

namespace {

constexpr std::string_view kAPIVersion = "51.0";

std::string& loginURL() {
  static std::string url(kDefaultLoginURL);
  return url;
}

std::shared_ptr<crmkit::Client>& client() {
  static std::shared_ptr<crmkit::Client> current;
  return current;
}

}  // namespace

void SetLoginURL(std::string url) {
  loginURL() = std::move(url);
}

platform::Error Init(std::string_view clientID, std::string_view userName,
                     std::string_view password, std::string_view securityToken) {
  // A second call replaces the client that sfClient hands out.
  client() = crmkit::NewClient(loginURL(), clientID, kAPIVersion);
  if (platform::Error error = client()->LoginPassword(userName, password, securityToken)) {
    return platform::Errorf("echec d'authentification de {}\n{}", userName, error.text());
  }
  return {};
}

const std::shared_ptr<crmkit::Client>& sfClient() {
  return client();
}

std::string InstanceURL() {
  return client() ? client()->instanceURL() : std::string();
}

}  // namespace salesforce
