/*
 * Table tests for the URL helpers: query escaping, sorted form encoding, parsing into scheme and
 * host, and the inputs that Parse must reject.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace platform::url {
namespace {

TEST(QueryEscape, KeepsUnreservedAndEncodesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Letters, digits and -_.~ pass through unchanged, and a space becomes +. Every other byte,
  // including each byte of multi-byte text, becomes % followed by two uppercase hex digits.
  const Case cases[] = {
      {"", ""},
      {"Az09-_.~", "Az09-_.~"},
      {"SELECT Id FROM Account WHERE Type = 'Client'",
       "SELECT+Id+FROM+Account+WHERE+Type+%3D+%27Client%27"},
      {"id eq 512", "id+eq+512"},
      {"a+b&c/d?e#f%", "a%2Bb%26c%2Fd%3Fe%23f%25"},
      {"\xc3\xa9\n", "%C3%A9%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryEscape(c.in), c.out) << c.in;
}

TEST(EncodeForm, SortsByKeyAndEscapes) {
  // Keys are sorted, and both keys and values are escaped. An empty value keeps its =, and entries
  // that share a key keep the order they were given in, as k=2 before k=1 shows.
  EXPECT_EQ(EncodeForm({{"grant_type", "client_credentials"},
                        {"client_secret", "s&cret=1"},
                        {"scope", "monitoring management"},
                        {"client_id", "id"}}),
            "client_id=id&client_secret=s%26cret%3D1&grant_type=client_credentials&"
            "scope=monitoring+management");
  EXPECT_EQ(EncodeForm({{"scope", ""}, {"a b", "x"}}), "a+b=x&scope=");
  EXPECT_EQ(EncodeForm({{"k", "2"}, {"a", "0"}, {"k", "1"}}), "a=0&k=2&k=1");
  EXPECT_EQ(EncodeForm({}), "");
}

TEST(ParseUrl, GivesSchemeAndHostWithPort) {
  struct Case {
    std::string in;
    std::string scheme;
    std::string host;
  };
  // The scheme is lowercased, and the host keeps its port and IPv6 brackets. User information is
  // dropped, and empty or relative input parses without error into empty parts.
  const Case cases[] = {
      {"https://eu.example.com/ws/oauth/token", "https", "eu.example.com"},
      {"https://na1.example.com:8443/services/Soap/u/51.0/00D", "https", "na1.example.com:8443"},
      {"HTTP://127.0.0.1:4000", "http", "127.0.0.1:4000"},
      {"http://[::1]:8080/x?q=1", "http", "[::1]:8080"},
      {"https://user:pw@host.example/", "https", "host.example"},
      {"", "", ""},
      {"relative/path", "", ""},
  };
  for (const Case& c : cases) {
    const auto [url, error] = Parse(c.in);
    EXPECT_TRUE(error.ok()) << c.in << ": " << error.text();
    EXPECT_EQ(url.scheme, c.scheme) << c.in;
    EXPECT_EQ(url.host, c.host) << c.in;
  }
}

TEST(ParseUrl, RefusesMalformedUrls) {
  // Each of these is rejected: a space in the host, a port above 65535, a missing host, and a
  // second colon.
  for (const char* bad :
       {"http://exa mple.com/", "https://host:99999/", "http://", "http://a:b:c/"}) {
    EXPECT_TRUE(Parse(bad).error) << bad;
  }
}

}  // namespace
}  // namespace platform::url
