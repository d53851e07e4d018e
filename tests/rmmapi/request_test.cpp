/*
 * Drives the request layer of the API client against the simulator and checks what goes on the
 * wire and how each failure reads. Each test starts logged in. Requests are seen through the
 * simulator's journal, with ApiCalls dropping the token request, and answers or faults are forced
 * per path with Answer and Misbehave. The cases cover headers and body form, status errors,
 * decoding of success answers, transport failures, a body that cannot be encoded, connection reuse
 * and a redirect to another host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "sim_fixture.h"

namespace rmmapi_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class RequestTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Logging in here gives every test a token, and the server has already seen one token request.
    LogIn();
  }
};

TEST_F(RequestTest, EveryRequestCarriesTheThreeHeadersAndBodiesEndInALineFeed) {
  ASSERT_FALSE(rmmapi::ListOrganizationsDetailed().error);
  rmmapi::Location location;
  location.Name = "A & B";
  ASSERT_FALSE(rmmapi::UpdateLocation(41, 77, location));

  const auto calls = ApiCalls();
  // Exactly two, so the logged-in client asked for no further token.
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    SCOPED_TRACE(call.request.method);
    EXPECT_EQ(call.request.Header("Authorization"), "Bearer " + rmmapi::currentAuth()->AccessToken);
    EXPECT_EQ(call.request.Header("Content-Type"), "application/json");
    EXPECT_EQ(call.request.Header("Accept"), "application/json");
  }
  EXPECT_EQ(calls[0].request.body, "");
  EXPECT_EQ(calls[1].request.body, "{\"name\":\"A \\u0026 B\"}\n");
}

TEST_F(RequestTest, ErrorStatusCarriesTheBodyByteForByte) {
  const std::string body = "{\"resultCode\": \"FAILURE\",\n \"errorMessage\": \"no <org> & co\"}";
  Answer("/v2/organization/999/devices", 404, body);
  const auto [devices, error] = rmmapi::ListOrganizationDevices(999);
  // The error quotes the status and the body as received, byte for byte, and there is no result.
  EXPECT_EQ(error.text(), "error bad status code '404' : " + body);
  EXPECT_FALSE(devices.has_value());

  // Redirect statuses count as failures too; the cut answer is still quoted.
  Answer("/v2/organization/41", 301, "");
  rmmapi::Organization change;
  change.ID = 41;
  change.Name = "x";
  EXPECT_EQ(rmmapi::UpdateOrganization(change).text(), "error bad status code '301' : ");
}

TEST_F(RequestTest, SuccessAnswersAreDecodedFromTheirFirstValue) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // its start; empty for success
  };
  // Text after the first JSON value is ignored; a 204 with no body fails when a result is
  // expected; a string or fractional id fails decoding.
  const Case cases[] = {
      {200, R"([{"id":512,"displayName":"WS"}] trailing {)", ""},
      {204, "", "error decoding response body: "},
      {200, R"([{"id":"512","displayName":"WS"}])", "error decoding response body: "},
      {200, R"([{"id":512.5,"displayName":"WS"}])", "error decoding response body: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Answer("/v2/organization/41/devices", c.status, c.body);
    const auto [devices, error] = rmmapi::ListOrganizationDevices(41);
    if (c.error.empty()) {
      ASSERT_FALSE(error) << error.text();
    } else {
      EXPECT_THAT(error.text(), StartsWith(c.error));
      // The decode failure is kept as the cause under the wrapping message.
      EXPECT_FALSE(error.cause().ok());
    }
    if (c.status == 200) {
      // A wrongly typed member leaves its field, the rest is still read.
      ASSERT_TRUE(devices.has_value());
      ASSERT_EQ(devices->size(), 1u);
      EXPECT_EQ((*devices)[0].DisplayName, "WS");
    }
  }
}

TEST_F(RequestTest, NoContentIsFineWhenNoResultIsAsked) {
  Answer("/v2/organization/41/custom-fields", 204, "");
  // With nothing to decode, a 204 counts as success.
  EXPECT_FALSE(rmmapi::SetOrganizationCustomFields(41, rmmapi::CustomFields::Empty()));
}

TEST_F(RequestTest, TransportFailures) {
  EXPECT_THAT(rmmapi::request("BAD METHOD", "organizations-detailed").text(),
              StartsWith("error creating request: "));

  // 300 ms against a 3 s delay forces the timeout; the error names the method and the full URL and
  // carries a platform::http::Failure with timedOut set.
  rmmapi::testing::SetTimeout(std::chrono::milliseconds(300));
  Misbehave("/v2/organizations-detailed", sim::FaultAction::kDelay, std::chrono::seconds(3));
  const platform::Error late = rmmapi::ListOrganizationsDetailed().error;
  EXPECT_THAT(late.text(), StartsWith("error sending request: GET " + sim_->base_url() +
                                      "/v2/organizations-detailed: "));
  const auto* failure = late.As<platform::http::Failure>();
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->timedOut);

  // A cut connection also fails at sending, with no status to report.
  Misbehave("/v2/organization/41/devices", sim::FaultAction::kDrop);
  EXPECT_THAT(rmmapi::ListOrganizationDevices(41).error.text(),
              StartsWith("error sending request: "));
}

TEST_F(RequestTest, BodyThatHasNoJsonFormIsNotSent) {
  rmmapi::CustomFields fields = rmmapi::CustomFields::Empty();
  fields.Set("seats", std::numeric_limits<double>::quiet_NaN());
  EXPECT_THAT(rmmapi::SetOrganizationCustomFields(41, fields).text(),
              StartsWith("error encoding request body: "));
  // Encoding fails on NaN before anything is sent, so the journal holds no API call.
  EXPECT_TRUE(ApiCalls().empty());
}

TEST_F(RequestTest, SequentialRequestsShareOneConnection) {
  for (int i = 0; i < 500; ++i) {
    ASSERT_FALSE(rmmapi::ListOrganizationDevices(41).error) << "request " << i;
  }
  // 500 calls plus the token request from SetUp make 501, all over one kept-alive connection, the
  // login included.
  EXPECT_EQ(sim_->server().RequestCount(), 501u);
  EXPECT_EQ(sim_->server().ConnectionCount(), 1u);
}

TEST_F(RequestTest, RedirectToAnotherHostLeavesTheTokenBehind) {
  // The instance answers every API call with a redirect to the simulator under another name.
  httplib::Server instance;
  instance.set_keep_alive_max_count(1);  // so that stopping it waits for no idle connection
  std::atomic<bool> instanceSawToken = false;
  const std::string elsewhere = "http://localhost:" + std::to_string(sim_->server().port());
  instance.Get(".*", [&](const httplib::Request& in, httplib::Response& out) {
    instanceSawToken =
        in.get_header_value("Authorization") == "Bearer " + rmmapi::currentAuth()->AccessToken;
    out.set_redirect(elsewhere + in.path, 302);
  });
  const int port = instance.bind_to_any_port("127.0.0.1");
  std::thread listener([&instance] { instance.listen_after_bind(); });
  while (!instance.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rmmapi::SetBaseURL("http://127.0.0.1:" + std::to_string(port));

  const platform::Error error = rmmapi::ListOrganizationsDetailed().error;
  // Stopping before joining lets listen_after_bind return, so the thread can end.
  instance.stop();
  listener.join();

  // The first host got the token; the simulator, reached through the redirect under the other
  // name, got none and answered 401.
  EXPECT_TRUE(instanceSawToken);
  EXPECT_THAT(error.text(), StartsWith("error bad status code '401' : "));
  const auto calls = ApiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request.path, "/v2/organizations-detailed");
  EXPECT_FALSE(calls[0].request.HasHeader("Authorization"));
  // No header carries the token under some other name either.
  for (const auto& [name, value] : calls[0].request.headers) {
    EXPECT_THAT(value, Not(HasSubstr(rmmapi::currentAuth()->AccessToken))) << name;
  }
}

}  // namespace
}  // namespace rmmapi_test
