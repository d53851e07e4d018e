/*
 * Exercises rmmapi::Login against the simulator that SimTest provides. The tests cover the form it
 * posts, reuse of a stored token, renewal shortly before expiry, and the errors for missing
 * credentials and for refused, malformed or unreachable token answers. Tests that depend on timing
 * freeze the clock with rmmapi::testing::SetClock and move it with Advance, so expiry is checked
 * to the second. Table tests that log in successfully call ForgetToken and clear the journal
 * between cases, so each case starts without a token.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sim_fixture.h"

namespace rmmapi_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kNoCredentials = "error logging in, no client ID, secret or scope provided";

class LoginTest : public SimTest {
 protected:
  // Login reads this instead of the system clock.
  void FreezeClock() {
    // The lambda reads now_ on every call, so each later Advance moves the clock that Login sees.
    rmmapi::testing::SetClock([this] { return now_; });
  }
  void Advance(int64_t seconds) {
    now_ = platform::Instant::FromUnix(now_.UnixSeconds() + seconds, now_.Nanosecond());
  }

  platform::Instant now_ = platform::Instant::FromUnix(1'700'000'000, 0);
};

TEST_F(LoginTest, SendsTheSortedEscapedFormAndNoOtherCredentials) {
  LogIn();
  const auto journal = Journal();
  // Only the token request has gone out, so the journal has exactly one entry.
  ASSERT_EQ(journal.size(), 1u);
  const sim::Request& sent = journal[0].request;
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/ws/oauth/token");
  EXPECT_EQ(sent.body, kTokenBody);
  EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(sent.HasHeader("Authorization"));
  EXPECT_EQ(rmmapi::currentAuth()->Scope, "monitoring management");
}

TEST_F(LoginTest, ValidTokenIsReusedWithoutAskingAgain) {
  LogIn();
  LogIn();
  ASSERT_FALSE(rmmapi::Login());
  ASSERT_FALSE(rmmapi::ListOrganizationsDetailed().error);
  ASSERT_FALSE(rmmapi::ListOrganizationDevices(41).error);
  // Three logins and two API calls together produced a single token request.
  EXPECT_EQ(TokenBodies().size(), 1u);
  EXPECT_EQ(ApiCalls().size(), 2u);
}

TEST_F(LoginTest, RenewsAtExpiryWithTheStoredCredentialsWhateverItIsGiven) {
  FreezeClock();
  LogIn();  // expires_in 3600: renewed from 3540 s after the start
  // This is one second short of the 60 s margin, so the token is still valid and the new
  // credentials are neither used nor kept.
  Advance(3539);
  ASSERT_FALSE(rmmapi::Login("other", "secret", "monitoring"));
  EXPECT_EQ(TokenBodies().size(), 1u);

  Advance(1);
  // At the margin the token is renewed, and the body sent is the stored form, not one built from
  // these arguments.
  ASSERT_FALSE(rmmapi::Login("other", "secret", "monitoring"));
  EXPECT_THAT(TokenBodies(), ElementsAre(kTokenBody, kTokenBody));

  // The renewed token counts from the renewal's start.
  Advance(3539);
  ASSERT_FALSE(rmmapi::ListOrganizationsDetailed().error);
  EXPECT_EQ(TokenBodies().size(), 2u);
  Advance(1);
  ASSERT_FALSE(rmmapi::ListOrganizationsDetailed().error);
  EXPECT_EQ(TokenBodies().size(), 3u);
}

TEST_F(LoginTest, RenewalAsksForTheScopeTheAnswerGranted) {
  struct Case {
    const char* answer;
    const char* renewal;
  };
  // The renewal asks for the scope that the answer granted. When the answer grants none, it sends
  // an empty scope=.
  const Case cases[] = {
      {R"({"access_token":"t","expires_in":3600,"scope":"monitoring"})",
       "client_id=cid&client_secret=s%26cret+%2B1&grant_type=client_credentials&scope=monitoring"},
      {R"({"access_token":"t","expires_in":3600})",
       "client_id=cid&client_secret=s%26cret+%2B1&grant_type=client_credentials&scope="},
  };
  FreezeClock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    rmmapi::testing::ForgetToken();
    sim_->server().ClearJournal();
    Answer("/ws/oauth/token", 200, c.answer);
    LogIn();
    // The clock is not reset between cases. ForgetToken makes each case begin with a first login,
    // so renewal is due 3600 s later.
    Advance(3600);
    ASSERT_FALSE(rmmapi::Login());
    EXPECT_THAT(TokenBodies(), ElementsAre(kTokenBody, c.renewal));
  }
}

TEST_F(LoginTest, LifetimeOfAMinuteOrLessIsKeptButRenewedAtOnce) {
  struct Case {
    int64_t expiresIn;
    std::size_t tokenRequests;  // after a second Login at the same instant
  };
  // Renewal starts 60 s before expiry, so 61 s stays valid for now. A lifetime of 60 s or less,
  // even a negative one, is stored but renewed on the next call.
  const Case cases[] = {{61, 1}, {60, 2}, {30, 2}, {-5, 2}};
  FreezeClock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expiresIn);
    rmmapi::testing::ForgetToken();
    sim_->server().ClearJournal();
    Answer("/ws/oauth/token", 200,
           R"({"access_token":"t","expires_in":)" + std::to_string(c.expiresIn) + "}");
    LogIn();
    EXPECT_EQ(rmmapi::currentAuth()->AccessToken, "t");
    ASSERT_FALSE(rmmapi::Login());
    EXPECT_EQ(TokenBodies().size(), c.tokenRequests);
  }
}

TEST_F(LoginTest, ShortLivedTokenIsRenewedBeforeEveryRequest) {
  ASSERT_FALSE(rmmapi::Login("brief", "b", "monitoring management"));
  ASSERT_FALSE(rmmapi::ListOrganizationsDetailed().error);
  ASSERT_FALSE(rmmapi::ListOrganizationDevices(41).error);
  EXPECT_EQ(TokenBodies().size(), 3u);
}

TEST_F(LoginTest, FirstLoginNeedsExactlyThreeCredentials) {
  // Two credentials fail just as none do, and nothing is stored. A later API call wraps the same
  // error and sends no request at all.
  EXPECT_EQ(rmmapi::Login("cid", "s&cret +1").text(), kNoCredentials);
  EXPECT_EQ(rmmapi::Login().text(), kNoCredentials);
  EXPECT_FALSE(rmmapi::currentAuth().has_value());

  const platform::Error error = rmmapi::ListOrganizationsDetailed().error;
  EXPECT_EQ(error.text(), std::string("error logging in: ") + kNoCredentials);
  EXPECT_EQ(error.cause().text(), kNoCredentials);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(LoginTest, TokenAnswersThatAreRefused) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // exact text, or its start when `prefix`
    bool prefix = false;
  };
  // Any status other than 200 is refused, 201 included, and the message quotes the body. A
  // lifetime of 0, a missing lifetime or an empty token is refused outright. A lifetime given as a
  // string, or an empty body, fails decoding and keeps the decoder's error as its cause.
  const Case cases[] = {
      {401, R"({"error":"invalid_client"})",
       R"(error bad status code '401': {"error":"invalid_client"})"},
      {201, R"({"access_token":"t","expires_in":3600})",
       R"(error bad status code '201': {"access_token":"t","expires_in":3600})"},
      {200, R"({"access_token":"t","expires_in":0})", "no valid access token found in response"},
      {200, R"({"access_token":"t"})", "no valid access token found in response"},
      {200, R"({"access_token":"","expires_in":3600})", "no valid access token found in response"},
      {200, R"({"access_token":"t","expires_in":"3600"})", "error decoding response body: ", true},
      {200, "", "error decoding response body: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Answer("/ws/oauth/token", c.status, c.body);
    const platform::Error error = rmmapi::Login(kClientID, kSecret, kScope);
    if (c.prefix) {
      EXPECT_THAT(error.text(), StartsWith(c.error));
      EXPECT_FALSE(error.cause().ok()) << "the cause is kept";
    } else {
      EXPECT_EQ(error.text(), c.error);
    }
    EXPECT_FALSE(rmmapi::currentAuth().has_value()) << "nothing is stored";
  }
}

TEST_F(LoginTest, OnlyTheFirstValueOfTheTokenAnswerIsRead) {
  // Text after the first JSON value is ignored, even when it is malformed.
  Answer("/ws/oauth/token", 200, R"({"access_token":"t","expires_in":3600} {"x": trailing)");
  LogIn();
  EXPECT_EQ(rmmapi::currentAuth()->AccessToken, "t");
}

TEST_F(LoginTest, RefusedTokenReachesRequestCallersWrapped) {
  const std::string inner = R"(error bad status code '401': {"error":"invalid_client"})";
  ASSERT_EQ(rmmapi::Login(kClientID, "wrong", kScope).text(), inner);
  ASSERT_FALSE(rmmapi::Login("brief", "b", kScope));  // a token that is always expired

  // The stored token is expired, so the call must renew it and meets this refusal, and the API
  // request itself is never sent.
  Answer("/ws/oauth/token", 401, R"({"error":"invalid_client"})");
  const platform::Error error = rmmapi::ListOrganizationDevices(41).error;
  EXPECT_EQ(error.text(), "error logging in: " + inner);
  EXPECT_EQ(error.cause().text(), inner);
  EXPECT_TRUE(ApiCalls().empty());
}

TEST_F(LoginTest, UnreadableRefusalAndUnreachableEndpoint) {
  Misbehave("/ws/oauth/token", sim::FaultAction::kTruncate);
  const platform::Error truncated = rmmapi::Login(kClientID, "wrong", kScope);
  EXPECT_THAT(truncated.text(), StartsWith("error reading response body: "));
  // A cut-short body is reported as a read error whose cause is the HTTP Failure.
  EXPECT_NE(truncated.cause().As<platform::http::Failure>(), nullptr);

  const std::string base = sim_->base_url();
  sim_.reset();  // nothing listens any more
  const platform::Error unreachable = rmmapi::Login(kClientID, kSecret, kScope);
  EXPECT_THAT(unreachable.text(), StartsWith("error sending request: POST " + base));
  // The error names the method and the URL but contains no part of the secret.
  EXPECT_THAT(unreachable.text(), ::testing::Not(HasSubstr("cret")));
}

}  // namespace
}  // namespace rmmapi_test
