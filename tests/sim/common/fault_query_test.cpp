/*
 * Checks that a fault rule's query pattern is matched against the decoded query string. This is
 * tested directly through QueryMatch and on a running server, where a rule must match both its
 * path and its query before it replaces the handler's answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "sim/common/faults.h"
#include "sim/common/server.h"

namespace sim {
namespace {

TEST(QueryMatchTest, MatchesTheDecodedQuery) {
  const struct {
    const char* pattern;
    const char* query;
    bool matches;
  } cases[] = {
      {"*", "", true},
      {"*", "q=anything", true},
      {"*Type != 'Client'*", "q=SELECT+Id+FROM+Account+WHERE+Type+%21%3D+%27Client%27", true},
      {"*Type != 'Client'*", "q=SELECT%20Id%20FROM%20Account%20WHERE%20Type%20%3D%20%27Client%27",
       false},
      {"pageSize=20&df=id eq 5", "pageSize=20&df=id%20eq%205", true},
      {"df=*", "", false},
      // An escape that does not decode is matched as sent.
      {"q=%zz*", "q=%zz1", true},
  };
  // Plus signs become spaces and percent escapes become their characters before matching. The
  // fourth query therefore decodes to = where the pattern wants !=, and it fails.
  for (const auto& c : cases) {
    EXPECT_EQ(QueryMatch(c.pattern, c.query), c.matches) << c.pattern << " / " << c.query;
  }
}

TEST(QueryMatchTest, ARuleWithAQueryTakesOnlyTheRequestsItMatches) {
  auto [server, error] = Server::Start([](const Request&) {
    return Response{200, "real", "text/plain", {}};
  });
  ASSERT_FALSE(error) << error.text();
  auto [rule, rule_error] = FaultRuleFromJson(nlohmann::json::parse(
      R"({"path": "/query", "query": "q=*dead*", "times": -1, "action": "respond", "status": 200,
          "body": "canned", "contentType": "text/plain"})"));
  ASSERT_FALSE(rule_error) << rule_error.text();
  server->AddFault(rule);

  httplib::Client client(server->base_url());
  // times -1 keeps the rule active for every match. The /other request fails the rule's path, so
  // its query still reaches the handler.
  EXPECT_EQ(client.Get("/query?q=the+dead+ones")->body, "canned");
  EXPECT_EQ(client.Get("/query?q=the+live+ones")->body, "real");
  EXPECT_EQ(client.Get("/query?q=dead+again")->body, "canned");
  EXPECT_EQ(client.Get("/other?q=dead")->body, "real");
}

}  // namespace
}  // namespace sim
