/*
 * Tests crmkit client construction and password login over SOAP against the simulated org.
 * NewClient and parseHost are checked with plain tables. LoginTest then logs in, reads the session
 * and user details the client keeps, and inspects the journaled request to confirm the envelope
 * escapes every credential. Failure cases are fed through Answer and Fault rules. They check that
 * each failure leaves the client with no session and an empty instance URL, and that no error text
 * contains the password.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "crmkit/force.h"
#include "simulated_org.h"

namespace crmkit {
namespace {

using ::testing::HasSubstr;
using testing::kClientID;
using testing::kPassword;
using testing::kToken;
using testing::kUser;
using ::testing::Not;
using ::testing::StartsWith;

// Only one trailing slash is removed, so a double slash keeps one. A new client starts without a
// session and with the tooling API switched off.
TEST(NewClientTest, DropsOneTrailingSlash) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {
      {"https://login.example.com/", "https://login.example.com"},
      {"https://login.example.com//", "https://login.example.com/"},
      {"https://login.example.com", "https://login.example.com"},
  };
  for (const auto& c : cases) {
    const auto client = NewClient(c.given, "id", "51.0");
    EXPECT_EQ(client->baseURL(), c.kept) << c.given;
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(client->useToolingAPI());
  }
}

// parseHost keeps scheme, host and port and drops the path. An empty URL gives "://", and an
// unparsable one gives the parser's message as the returned text.
TEST(ParseHostTest, KeepsSchemeAndHostWithPort) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://eu12.my.salesforce.com/services/Soap/u/51.0/00D5g",
       "https://eu12.my.salesforce.com"},
      {"http://127.0.0.1:8443/services/Soap/u/51.0", "http://127.0.0.1:8443"},
      {"", "://"},
      {"https://[::1", "Failed to parse URL input"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHost(c.url), c.host) << c.url;
}

class LoginTest : public testing::SimulatedOrg {};

// The base URL is given with a trailing slash. The instance URL is taken from the answer's server
// URL, so it equals the simulator's base without the slash.
TEST_F(LoginTest, OpensASessionWithEscapedCredentials) {
  const auto client = NewClient(BaseURL() + "/", kClientID, "51.0");
  const platform::Error err = client->LoginPassword(kUser, kPassword, kToken);

  ASSERT_FALSE(err) << err.text();
  EXPECT_TRUE(client->isLoggedIn());
  EXPECT_EQ(client->instanceURL(), BaseURL());
  EXPECT_THAT(client->user().id, StartsWith("005"));
  EXPECT_EQ(client->user().name, kUser);
  EXPECT_EQ(client->user().fullName, "Ops Team");
  EXPECT_EQ(client->user().email, "ops@example.com");

  // Login is the only request, and it carries no Authorization header because no session exists
  // yet.
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  const sim::Request& sent = journal[0].request;
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/services/Soap/u/51.0");
  EXPECT_EQ(sent.Header("Content-Type"), "text/xml");
  EXPECT_EQ(sent.Header("charset"), "UTF-8");
  EXPECT_EQ(sent.Header("SOAPAction"), "login");
  EXPECT_FALSE(sent.HasHeader("Authorization"));
  EXPECT_THAT(sent.body, StartsWith(R"(<?xml version="1.0" encoding="utf-8"?>)"));
  // Every credential and the client id must appear escaped: &, <, >, ' and " each become an
  // entity.
  for (const char* part : {
           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema")",
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")",
           R"(xmlns:env="http://schemas.xmlsoap.org/soap/envelope/")",
           R"(xmlns:urn="urn:partner.soap.sforce.com")",
           "<urn:client>assetsync&lt;1&gt;</urn:client>",
           "<urn:defaultNamespace>sf</urn:defaultNamespace>",
           R"(<n1:login xmlns:n1="urn:partner.soap.sforce.com">)",
           "<n1:username>ops&amp;co@example.com</n1:username>",
           // The escaped password, then the escaped token with nothing between them.
           "<n1:password>p&amp;ss&lt;w&gt;&#39;&#34;T0K&amp;</n1:password>",
       }) {
    EXPECT_THAT(sent.body, HasSubstr(part));
  }
}

// With no serverUrl, the instance URL is parseHost of an empty string, "://", yet the session
// still counts as open. Missing user fields read as empty, and entities in present ones are
// decoded.
TEST_F(LoginTest, AnswerWithoutServerUrlIsASessionOnTheEmptyHost) {
  Answer(
      "POST", "/services/Soap/u/51.0", 200,
      R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope)"
      R"( xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" xmlns="urn:partner.soap.sforce.com">)"
      R"(<soapenv:Body><loginResponse><result><sessionId>00D!abc</sessionId>)"
      R"(<userId>005000000000001AAA</userId><userInfo><userName>a&amp;b</userName></userInfo>)"
      R"(</result></loginResponse></soapenv:Body></soapenv:Envelope>)",
      "text/xml");
  const auto client = NewClient(BaseURL(), kClientID, "51.0");
  ASSERT_FALSE(client->LoginPassword(kUser, kPassword, kToken));
  EXPECT_TRUE(client->isLoggedIn());
  EXPECT_EQ(client->instanceURL(), "://");
  EXPECT_EQ(client->user().id, "005000000000001AAA");
  EXPECT_EQ(client->user().name, "a&b");
  EXPECT_EQ(client->user().email, "");
}

// A wrong password makes the simulator answer 500 with a SOAP fault. Its faultcode and faultstring
// fill the payload, and the client stays logged out.
TEST_F(LoginTest, InvalidLoginIsTheSoapFaultAsSalesforceError) {
  const auto client = NewClient(BaseURL(), kClientID, "51.0");
  const platform::Error err = client->LoginPassword(kUser, "wrong", kToken);

  const std::string faultstring =
      "INVALID_LOGIN: Invalid username, password, security token; or user locked out.";
  EXPECT_EQ(err.text(), "[crmkit] Error. http code: 500 Error Message:  " + faultstring +
                            " Error Code: sf:INVALID_LOGIN");
  const auto* answer = err.As<SalesforceError>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->HttpCode, 500);
  EXPECT_EQ(answer->ErrorMessage, faultstring);
  EXPECT_EQ(answer->ErrorCode, "sf:INVALID_LOGIN");
  EXPECT_EQ(answer->Error(), err.text());
  EXPECT_FALSE(client->isLoggedIn());
}

// Every row must fail with its prefix, never echo the password either raw or escaped, and leave no
// session and an empty instance URL.
TEST_F(LoginTest, FailuresLeaveTheClientWithoutSession) {
  // The envelope is well formed and holds a session, so the 201 row fails only because of its
  // status.
  const std::string envelope =
      R"(<?xml version="1.0"?><Envelope><Body><loginResponse><result>)"
      R"(<serverUrl>http://x.test/</serverUrl><sessionId>S</sessionId></result>)"
      R"(</loginResponse></Body></Envelope>)";
  struct Case {
    const char* name;
    std::optional<sim::FaultAction> action;  // else answer status and body
    int status;
    std::string body;
    const char* prefix;
  };
  // A 200 that cannot be parsed gets one shared prefix. A non-200 goes through the error decoder,
  // so the HTML page is kept as raw text. Transport faults get prefixes that name the stage that
  // failed.
  const Case cases[] = {
      {"not XML", std::nullopt, 200, "<<<", "error occurred parsing login response: "},
      {"empty 200", std::nullopt, 200, "", "error occurred parsing login response: "},
      {"wrong root", std::nullopt, 200, "<loginResponse><result/></loginResponse>",
       "error occurred parsing login response: "},
      // Only 200 counts: a 201 holding a full session is decoded as an error answer.
      {"201", std::nullopt, 201, envelope, "[crmkit] Error. http code: 201 Error Message:  "},
      {"HTML error page", std::nullopt, 502, "<html><body><p>Bad gateway<br></body></html>",
       "<html><body><p>Bad gateway<br></body></html>"},
      {"dropped", sim::FaultAction::kDrop, 0, "", "error occurred submitting request: "},
      {"cut short", sim::FaultAction::kTruncate, 0, "", "error occurred reading response data: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.action) {
      Fault("POST", "/services/Soap/u/51.0", *c.action);
    } else {
      Answer("POST", "/services/Soap/u/51.0", c.status, c.body, "text/xml");
    }
    // A fresh client per row, so no session carries over from an earlier case.
    const auto client = NewClient(BaseURL(), kClientID, "51.0");
    const platform::Error err = client->LoginPassword(kUser, kPassword, kToken);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.text(), StartsWith(c.prefix));
    EXPECT_THAT(err.text(), Not(HasSubstr(kPassword)));
    EXPECT_THAT(err.text(), Not(HasSubstr("p&amp;ss")));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->instanceURL(), "");
  }
}

// Truncating the 500 fault leaves an incomplete envelope. The message then falls back to the raw
// bytes that arrived, which still start with the XML declaration.
TEST_F(LoginTest, ErrorAnswerCutShortIsDecodedFromWhatArrived) {
  Fault("POST", "/services/Soap/u/51.0", sim::FaultAction::kTruncate);
  const auto client = NewClient(BaseURL(), kClientID, "51.0");
  const platform::Error err = client->LoginPassword(kUser, "wrong", kToken);
  const auto* answer = err.As<SalesforceError>();
  ASSERT_NE(answer, nullptr) << err.text();
  EXPECT_EQ(answer->HttpCode, 500);
  EXPECT_THAT(answer->Message, StartsWith("<?xml"));
}

// No simulator is used here: building the request from an unparsable base URL fails before any
// connection is made.
TEST(LoginRequestTest, UnusableBaseURLFailsBeforeSending) {
  const auto client = NewClient("http://[::1", kClientID, "51.0");
  const platform::Error err = client->LoginPassword(kUser, kPassword, kToken);
  EXPECT_THAT(err.text(), StartsWith("error occurred creating request: "));
}

}  // namespace
}  // namespace crmkit
