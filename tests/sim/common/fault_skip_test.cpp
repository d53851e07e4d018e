/*
 * Checks a fault rule's skip count. The rule lets that many matches go by to later rules or to the
 * handler, then takes the next one. A negative count is refused when the rule is read from JSON.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "sim/common/faults.h"
#include "sim/common/server.h"

namespace sim {
namespace {

TEST(FaultSkipTest, ARuleTakesOnlyTheOccurrenceAfterItsSkippedMatches) {
  auto [server, error] = Server::Start([](const Request&) {
    return Response{200, "real", "text/plain", {}};
  });
  ASSERT_FALSE(error) << error.text();
  auto [third, rule_error] = FaultRuleFromJson(nlohmann::json::parse(
      R"({"method": "GET", "path": "/a", "skip": 2, "action": "respond", "status": 503,
          "body": "third", "contentType": "text/plain"})"));
  ASSERT_FALSE(rule_error) << rule_error.text();
  server->AddFault(third);
  // A skipped match is left to the rules after it.
  FaultRule first;
  first.method = "GET";
  first.path = "/a";
  first.body = "first";
  first.content_type = "text/plain";
  server->AddFault(first);

  httplib::Client client(server->base_url());
  std::vector<std::string> bodies;
  // Request one is the first skip and goes to the rule named first, which spends its single use.
  // Request two is the second skip and reaches the handler. Request three is taken by the skipping
  // rule. Request four finds both rules spent.
  for (int i = 0; i < 4; ++i) bodies.push_back(client.Get("/a")->body);
  EXPECT_EQ(client.Get("/b")->body, "real");
  EXPECT_THAT(bodies, ::testing::ElementsAre("first", "real", "third", "real"));
}

TEST(FaultSkipTest, ANegativeSkipIsRefused) {
  EXPECT_TRUE(FaultRuleFromJson(nlohmann::json::parse(R"({"action": "drop", "skip": -1})")).error);
}

}  // namespace
}  // namespace sim
