// Configuration read from the process environment at start-up.
//
// The namespace is not called "sync": POSIX declares a global function of that name, which
// <thread> brings into every translation unit.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace syncer {

// The value of environment variable `name` when it is set and not empty, else `fallback` when
// that is not empty; otherwise stops the program with a fatal line naming the variable.
std::string checkEnv(const std::string& name, const std::string& fallback);

// Success when `url` can serve as a service base URL: https (http only for a loopback host:
// localhost, 127.0.0.0/8, [::1]), a host, no user information, query or fragment, no blanks
// or control characters. The error text never repeats the URL.
platform::Error checkBaseURL(std::string_view url);

// `url` without its trailing slashes, so that paths can be appended with "/".
std::string withoutTrailingSlash(std::string_view url);

struct URLSettings {
  std::string salesforceLoginURL;
  std::string ninjaBaseURL;
  std::string salesforceLightningURL;  // empty: use the Salesforce session's instance URL
};

// SALESFORCE_LOGIN_URL, NINJA_BASE_URL and SALESFORCE_LIGHTNING_URL with their defaults,
// checked and without trailing slashes. Stops the program with a fatal line naming the
// variable when one is invalid.
URLSettings readURLSettings();

}  // namespace syncer
