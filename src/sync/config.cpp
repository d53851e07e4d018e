/*
 * Reads settings from the environment and checks service base URLs before use. checkBaseURL checks
 * the characters, then the scheme, then that there is no query, fragment or user information, and
 * hands the authority to hostOf; http passes only when isLoopback accepts the host. readURL
 * applies that check to each URL variable and ends the program on a bad one.
 */
#include "sync/config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace syncer {

namespace {

constexpr std::string_view kDefaultLoginURL = "https://login.salesforce.com";
constexpr std::string_view kDefaultNinjaBaseURL = "https://eu.ninjarmm.com";

// An unset variable and one set to the empty string both give an empty string.
std::string envValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

// ASCII only; bytes outside A to Z pass through unchanged.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

bool isIPv4Loopback(const std::string& host) {
  std::array<unsigned char, 4> address{};
  return ::inet_pton(AF_INET, host.c_str(), address.data()) == 1 && address[0] == 127;
}

bool isIPv6Loopback(std::string_view bracketed) {
  // Expects the brackets still present and strips one character from each end.
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  std::array<unsigned char, 16> address{};
  constexpr std::array<unsigned char, 16> kLoopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
  // Only ::1 matches, in any form inet_pton accepts, such as "0:0:0:0:0:0:0:1".
  return ::inet_pton(AF_INET6, inner.c_str(), address.data()) == 1 && address == kLoopback;
}

bool isLoopback(std::string_view host) {
  if (host.starts_with('[')) return isIPv6Loopback(host);
  return lowerCase(host) == "localhost" || isIPv4Loopback(std::string(host));
}

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool isIPv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

bool isValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return false;
  // At most five digits, so atoi cannot overflow; leading zeros pass, "00080" reading as 80, while
  // "0" is refused.
  const int value = std::atoi(std::string(port).c_str());
  return value >= 1 && value <= 65535;
}

// The host of "host[:port]" ("[v6]:port" for IPv6), both parts checked.
platform::Result<std::string_view> hostOf(std::string_view authority) {
  std::size_t hostEnd = 0;
  if (authority.starts_with('[')) {
    // Example: "[::1]:8080" finds "]" at 4, hostEnd becomes 5, inner is "::1", the host "[::1]"
    // keeps its brackets and the port part is ":8080".
    hostEnd = authority.find(']');
    if (hostEnd == std::string_view::npos) return {{}, platform::Error::New("unclosed \"[\"")};
    ++hostEnd;
    const std::string_view inner = authority.substr(1, hostEnd - 2);
    if (inner.empty() || !std::ranges::all_of(inner, isIPv6Char)) {
      return {{}, platform::Error::New("invalid IPv6 host")};
    }
  } else {
    // Without brackets the host runs to the first colon or to the end.
    hostEnd = std::min(authority.find(':'), authority.size());
    if (!std::ranges::all_of(authority.substr(0, hostEnd), isHostChar)) {
      return {{}, platform::Error::New("invalid character in host")};
    }
  }
  const std::string_view host = authority.substr(0, hostEnd);
  if (host.empty()) return {{}, platform::Error::New("no host")};
  const std::string_view port = authority.substr(hostEnd);
  // A bare trailing colon leaves an empty port, which isValidPort refuses.
  if (!port.empty() && (port.front() != ':' || !isValidPort(port.substr(1)))) {
    return {{}, platform::Error::New("invalid port")};
  }
  return {host, {}};
}

std::string readURL(const std::string& name, std::string_view fallback) {
  std::string value = envValue(name);
  // An empty fallback with no variable set gives an empty string that is not checked;
  // readURLSettings relies on this for the Lightning URL.
  if (value.empty()) value = fallback;
  if (value.empty()) return value;
  if (platform::Error error = checkBaseURL(value)) {
    platform::log::Fatal("Invalid URL setting", {{"variable", name}, {"error", error}});
  }
  return withoutTrailingSlash(value);
}

}  // namespace

std::string checkEnv(const std::string& name, const std::string& fallback) {
  std::string value = envValue(name);
  if (!value.empty()) return value;
  if (!fallback.empty()) return fallback;
  platform::log::Fatal(fmt::format("Environement varialbes '{}' is not set but mandatory !", name));
}

platform::Error checkBaseURL(std::string_view url) {
  // Bytes up to and including space, and DEL, are refused; bytes above 127 pass this step.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= ' ' || c == 0x7f; })) {
    return platform::Error::New("blank or control character in URL");
  }
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    return platform::Error::New("not an absolute URL (scheme://host)");
  }
  const std::string scheme = lowerCase(url.substr(0, schemeEnd));
  if (scheme != "https" && scheme != "http") {
    return platform::Error::New("scheme must be https");
  }

  const std::string_view rest = url.substr(schemeEnd + 3);
  const std::size_t query = rest.find('?');
  const std::size_t fragment = rest.find('#');
  // A "?" after a "#" belongs to the fragment and is caught by the next check instead.
  if (query != std::string_view::npos && query < fragment) {
    return platform::Error::New("a base URL takes no query");
  }
  if (fragment != std::string_view::npos) {
    return platform::Error::New("a base URL takes no fragment");
  }
  const std::string_view authority = rest.substr(0, rest.find('/'));
  // Credentials in a URL would end up in log lines and error texts.
  if (authority.find('@') != std::string_view::npos) {
    return platform::Error::New("user information is not allowed in the URL");
  }

  const auto [host, error] = hostOf(authority);
  if (error) return error;
  if (scheme == "http" && !isLoopback(host)) {
    return platform::Error::New("http is accepted only for a loopback host; use https");
  }
  return {};
}

std::string withoutTrailingSlash(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

URLSettings readURLSettings() {
  URLSettings settings;
  settings.salesforceLoginURL = readURL("SALESFORCE_LOGIN_URL", kDefaultLoginURL);
  settings.ninjaBaseURL = readURL("NINJA_BASE_URL", kDefaultNinjaBaseURL);
  settings.salesforceLightningURL = readURL("SALESFORCE_LIGHTNING_URL", "");
  return settings;
}

}  // namespace syncer
