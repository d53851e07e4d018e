/*
 * Parses URL text with libcurl's URL API to get its scheme and host, and builds query components
 * and form bodies. Parse checks for a scheme itself, so relative or empty text returns an empty
 * Url without ever reaching libcurl. Otherwise a CURLU handle, released by UrlHandleDeleter,
 * parses a copy of the text. Each part is then read through Part, whose libcurl-allocated string
 * CurlTextDeleter frees. EncodeForm sorts its own copy of the entries and escapes every key and
 * value with QueryEscape.
 */
#include "platform/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform::url {
namespace {

// Lets unique_ptr release the CURLU handle with curl_url_cleanup on every return path of Parse,
// the error returns included.
struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Strings handed out by curl_url_get must go back through curl_free, not delete or free.
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// True when `text` starts with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view text) {
  // An ASCII-only test, so the result does not depend on the C locale as std::isalpha would.
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !isAlpha(text.front())) return false;
  // Scans from the second character and the first colon ends the scheme: "mailto:x" gives true at
  // the colon, "a/b:c" gives false at the slash, and "example", which has no colon, gives false
  // after the loop.
  for (const char c : text.substr(1)) {
    if (c == ':') return true;
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// The part of the URL held by `handle`, or the empty text when it has none.
std::string Part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  // Any code other than CURLUE_OK, a part the URL lacks included, yields the empty text, so
  // callers cannot tell a missing part from an empty one.
  if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK) return {};
  // Takes ownership straight after the call, so the libcurl string is freed once it has been
  // copied into the returned std::string.
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  return text ? std::string(text.get()) : std::string();
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

Result<Url> Parse(std::string_view text) {
  if (!HasScheme(text)) return {};
  const UrlHandle handle(curl_url());
  if (!handle) return {{}, Error::New("invalid URL: out of memory")};
  // curl_url_set needs a NUL-terminated string, which a string_view need not point to.
  const std::string copy(text);
  // CURLU_NON_SUPPORT_SCHEME lets schemes libcurl cannot fetch itself still parse rather than
  // fail.
  const CURLUcode code =
      curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return {{}, Errorf("invalid URL: {}", curl_url_strerror(code))};
  Url url{Part(handle.get(), CURLUPART_SCHEME), Part(handle.get(), CURLUPART_HOST)};
  if (const std::string port = Part(handle.get(), CURLUPART_PORT); !port.empty()) {
    url.host += ':' + port;
  }
  return {std::move(url), {}};
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble first, then low nibble: the byte 0x2F ("/") becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string EncodeForm(std::vector<std::pair<std::string, std::string>> entries) {
  // The sort runs on the by-value copy, so the caller's vector is untouched. Being stable, it
  // keeps duplicate keys in the order the caller gave them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : entries) {
    // Puts "&" only between pairs; no entries gives the empty text.
    if (!out.empty()) out += '&';
    out += QueryEscape(key);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

}  // namespace platform::url
