/*
 * Tests how crmkit turns Salesforce error answers into platform::Error values, and how the
 * client's raw request path reports HTTP and transport failures. ParseSalesforceError is checked
 * against a table of bodies, and the sentinel errors are checked for comparison by identity.
 * HttpRequestTest drives httpRequest against the simulated org, using Fault and Answer rules to
 * truncate, drop or replace single requests. Each case checks both the error text and the
 * SalesforceError payload reached through As.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crmkit/errorHelpers.h"
#include "crmkit/force.h"
#include "simulated_org.h"

namespace crmkit {
namespace {

using ::testing::StartsWith;

// Decoding tries a JSON list first, then a SOAP fault, then keeps the raw body as the message.
// Only the first two fill ErrorCode and ErrorMessage; the raw-body cases leave both empty.
TEST(ParseSalesforceErrorTest, ReadsListThenSoapFaultThenRawBody) {
  // The faultstring holds an escaped ampersand, so the expected "Invalid & expired" checks that
  // XML entities are decoded.
  const std::string soapFault =
      R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope)"
      R"( xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><soapenv:Fault>)"
      R"(<faultcode>sf:INVALID_SESSION_ID</faultcode><faultstring>Invalid &amp; expired</faultstring>)"
      R"(</soapenv:Fault></soapenv:Body></soapenv:Envelope>)";
  // Each row gives the HTTP code and body fed in, the full text expected, and the two payload
  // fields expected. Formatted texts hold two spaces after "Error Message:", and the expected
  // strings keep them.
  const struct {
    const char* name;
    int code;
    std::string body;
    std::string message;
    std::string errorCode;
    std::string errorMessage;
  } cases[] = {
      {"list: first element only", 400,
       R"([{"message":"first","errorCode":"E1","fields":[]},{"message":"second","errorCode":"E2"}])",
       "[crmkit] Error. http code: 400 Error Message:  first Error Code: E1", "E1", "first"},
      {"SOAP fault", 500, soapFault,
       "[crmkit] Error. http code: 500 Error Message:  Invalid & expired Error Code: "
       "sf:INVALID_SESSION_ID",
       "sf:INVALID_SESSION_ID", "Invalid & expired"},
      {"JSON object", 401, R"({"error":"invalid_grant"})", R"({"error":"invalid_grant"})", "", ""},
      {"empty body", 404, "", "", "", ""},
      {"HTML page", 503, "<html><body>Down<br></body></html>", "<html><body>Down<br></body></html>",
       "", ""},
      // Lists that carry no message fall through to the raw body.
      {"empty list", 400, "[]", "[]", "", ""},
      {"null", 400, "null", "null", "", ""},
      {"list of the wrong shape", 400, R"([{"message":5}])", R"([{"message":5}])", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same error must give the formatted text both through text() and through the payload's
    // Error(). The payload must exist even when only the raw body, or nothing, was kept.
    const platform::Error err = ParseSalesforceError(c.code, c.body);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.message);
    const auto* payload = err.As<SalesforceError>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->Error(), c.message);
    // HttpCode is kept in every row, including the empty body and the HTML page.
    EXPECT_EQ(payload->HttpCode, c.code);
    EXPECT_EQ(payload->ErrorCode, c.errorCode);
    EXPECT_EQ(payload->ErrorMessage, c.errorMessage);
  }
}

// Sentinels match by identity: copying one into a platform::Error keeps Is true, while a fresh
// error with the same text does not match.
TEST(SentinelTest, AreDistinctValuesComparedByIdentity) {
  EXPECT_EQ(ErrGeneralFailure.text(), "general failure");
  EXPECT_EQ(ErrAuthenticationFailure.text(), "authentication failure");
  EXPECT_TRUE(platform::Error(ErrAuthenticationFailure).Is(ErrAuthenticationFailure));
  EXPECT_FALSE(ErrAuthenticationFailure.Is(ErrGeneralFailure));
  EXPECT_FALSE(platform::Error::New("authentication failure").Is(ErrAuthenticationFailure));
}

// SetUp starts a fresh simulator for every test, so rules and journal never leak between tests.
class HttpRequestTest : public testing::SimulatedOrg {};

// A 204 with an empty body counts as success with an empty string. The request still carries the
// JSON content type and the session as a bearer token.
TEST_F(HttpRequestTest, BodilessRequestCarriesSessionAndJsonContentType) {
  const auto client = LoggedIn();
  Answer("GET", "/services/data/v51.0/limits", 204, "");
  auto [body, err] = client->httpRequest("GET", BaseURL() + "/services/data/v51.0/limits", {});
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(body, "");

  // LoggedIn clears the journal after login, so the only entry is this GET.
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  const sim::Request& sent = journal[0].request;
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_THAT(sent.Header("Authorization"), StartsWith("Bearer 00D"));
  EXPECT_EQ(sent.body, "");
}

TEST_F(HttpRequestTest, ErrorStatusIsDecodedAndTransportErrorsPassUnchanged) {
  const auto client = LoggedIn();
  const std::string url = BaseURL() + "/services/data/v51.0/query?q=SELECT+Id+FROM+Account";
  // A success answer that breaks off is a failure of its own.
  Fault("GET", "*", sim::FaultAction::kTruncate);
  auto [partial, partialErr] = client->httpRequest("GET", url, {});
  // A truncated success answer comes back as an http::Failure tagged with the receive stage, not
  // as a SalesforceError.
  const auto* failure = partialErr.As<platform::http::Failure>();
  ASSERT_NE(failure, nullptr) << partialErr.text();
  EXPECT_EQ(failure->stage, platform::http::Stage::kReceive);

  // Once the simulator expires sessions, the 401 answer is decoded into a SalesforceError; the
  // returned body is empty on error.
  sim_->ExpireSessions();
  auto [body, err] = client->httpRequest("GET", url, {});
  EXPECT_EQ(body, "");
  EXPECT_EQ(err.text(),
            "[crmkit] Error. http code: 401 Error Message:  Session expired or invalid Error "
            "Code: INVALID_SESSION_ID");
  ASSERT_NE(err.As<SalesforceError>(), nullptr);
  EXPECT_EQ(err.As<SalesforceError>()->HttpCode, 401);

  // A kept-alive connection that dies before answering is not retried: one drop fails it.
  Fault("GET", "*", sim::FaultAction::kDrop, 1);
  auto [dropped, dropErr] = client->httpRequest("GET", url, {});
  ASSERT_NE(dropErr.As<platform::http::Failure>(), nullptr) << dropErr.text();
  // A transport failure carries no SalesforceError payload, so callers can tell the two kinds of
  // error apart with As.
  EXPECT_EQ(dropErr.As<SalesforceError>(), nullptr);

  // An error answer that breaks off is decoded from the bytes that arrived.
  Fault("GET", "*", sim::FaultAction::kTruncate);
  // The session is still expired here, so the cut answer is the 401 error body, and its code still
  // reaches HttpCode.
  auto [cut, cutErr] = client->httpRequest("GET", url, {});
  ASSERT_NE(cutErr.As<SalesforceError>(), nullptr) << cutErr.text();
  EXPECT_EQ(cutErr.As<SalesforceError>()->HttpCode, 401);
}

}  // namespace
}  // namespace crmkit
