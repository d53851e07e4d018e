// The process-wide Salesforce session, opened once at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "crmkit/force.h"
#include "platform/error.h"

namespace salesforce {

inline constexpr std::string_view kDefaultLoginURL = "https://login.salesforce.com";

// The login endpoint (scheme and host) Init connects to; start-up sets it from its checked
// setting before calling Init.
void SetLoginURL(std::string url);

// Creates the session client on the login endpoint with API version "51.0" and logs in. The
// client is kept even when the login fails. On failure the error reads "echec d'authentification
// de USER" and, on a second line, the login error's text; it keeps no cause.
[[nodiscard]] platform::Error Init(std::string_view clientID, std::string_view userName,
                                   std::string_view password, std::string_view securityToken);

// The client Init made; nullptr before Init. Set once, before any concurrent use.
const std::shared_ptr<crmkit::Client>& sfClient();

// Scheme and host of the session's server; empty before a successful login.
std::string InstanceURL();

}  // namespace salesforce
