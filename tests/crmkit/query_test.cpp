/*
 * Tests the client's query path against the simulated org, whose five accounts are served two per
 * page. QueryTest checks how a statement is escaped into the query URL and how next-page locators
 * are followed. It also checks how a missing session, HTTP errors and undecodable pages are
 * reported, the tooling switch, and concurrent use of one client. The last tests pin how v
 * characters are removed from the API version when URLs are made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "crmkit/force.h"
#include "simulated_org.h"

namespace crmkit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// In the scenario this matches Alpha, Bravo and Delta: Echo is a client with no active contract
// and Charlie is a prospect.
constexpr char kActive[] =
    "SELECT Name, Id FROM Account WHERE Type = 'Client' AND "
    "(Contrat_Infogerance_actif__c = true OR Contrat_Cloud_Computing_actif__c = true OR "
    "Contrat_Cybersecurite_actif__c = true)";

class QueryTest : public testing::SimulatedOrg {
 protected:
  // The names of every record of every page of `statement`, each page checked on the way.
  std::vector<std::string> AllNames(Client& client, const std::string& statement) {
    std::vector<std::string> names;
    auto [page, err] = client.Query(statement);
    while (true) {
      EXPECT_FALSE(err) << err.text();
      if (err) return names;
      for (const auto& record : page.Records) names.push_back(record.StringField("Name"));
      if (page.Done) return names;
      // A locator is passed back to Query unchanged. The loop stops either on the first error,
      // returning the names gathered so far, or when a page reports Done.
      auto next = client.Query(page.NextRecordsURL);
      page = std::move(next.value);
      err = next.error;
    }
  }
};

// Spaces become plus signs, and = and the quote are percent-encoded. The single match fits one
// page, so Done is already set.
TEST_F(QueryTest, EscapesTheStatementAsAQueryComponent) {
  const auto client = LoggedIn();
  auto [page, err] = client->Query("SELECT Name FROM Account WHERE Name = 'Charlie'");
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(page.TotalSize, 1);
  EXPECT_TRUE(page.Done);
  ASSERT_EQ(page.Records.size(), 1u);
  EXPECT_EQ(page.Records[0].StringField("Name"), "Charlie");

  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].request.method, "GET");
  EXPECT_EQ(journal[0].request.path, "/services/data/v51.0/query");
  EXPECT_EQ(journal[0].request.query, "q=SELECT+Name+FROM+Account+WHERE+Name+%3D+%27Charlie%27");
}

// With a batch size of 2, the three matches take two pages. The second request goes to the locator
// path itself with an empty query string, and both pages report the total of 3.
TEST_F(QueryTest, FollowsLocatorsUnescapedFromTheInstance) {
  const auto client = LoggedIn();
  auto [first, err] = client->Query(kActive);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(first.TotalSize, 3);
  EXPECT_FALSE(first.Done);
  ASSERT_THAT(first.NextRecordsURL, StartsWith("/services/data/v51.0/query/"));

  auto [second, nextErr] = client->Query(first.NextRecordsURL);
  ASSERT_FALSE(nextErr) << nextErr.text();
  EXPECT_TRUE(second.Done);
  EXPECT_EQ(second.TotalSize, 3);
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].request.path, first.NextRecordsURL);
  EXPECT_EQ(journal[1].request.query, "");

  std::vector<std::string> names;
  // Every record keeps a pointer to the client that fetched it, and its type comes from the
  // attributes map of the answer.
  for (const auto* page : {&first, &second}) {
    for (const SObject& record : page->Records) {
      names.push_back(record.StringField("Name"));
      EXPECT_EQ(record.client(), client);
      EXPECT_EQ(record.Type(), "Account");
      EXPECT_THAT(record.AttributesField()->URL, StartsWith("/services/data/v51.0/sobjects/"));
      // Decoded attributes stay the nested map of the answer.
      const auto attributes = record.InterfaceField("attributes");
      ASSERT_TRUE(attributes.has_value());
      ASSERT_TRUE(std::holds_alternative<platform::json::Value>(*attributes));
      EXPECT_TRUE(std::get<platform::json::Value>(*attributes).is_object());
    }
  }
  EXPECT_THAT(names, UnorderedElementsAre("Alpha", "Bravo", "Delta"));
}

// Without a session, Query returns the ErrAuthenticationFailure sentinel itself and sends no
// request.
TEST_F(QueryTest, WithoutSessionFailsAndSendsNothing) {
  const auto client = NewClient(BaseURL(), testing::kClientID, "51.0");
  auto [page, err] = client->Query(kActive);
  EXPECT_TRUE(err.Is(ErrAuthenticationFailure));
  EXPECT_EQ(err.text(), "authentication failure");
  EXPECT_TRUE(page.Records.empty());
  EXPECT_EQ(Server().RequestCount(), 0u);
}

// The misspelled keyword yields a 400 with MALFORMED_QUERY. Query wraps it with the method and
// URL, keeping only the cause's text, so the SalesforceError payload is no longer reachable
// through As.
TEST_F(QueryTest, FailedRequestNamesTheURLAndKeepsOnlyTheCauseText) {
  const auto client = LoggedIn();
  auto [page, err] = client->Query("SELEKT Name FROM Account");
  const std::string url = BaseURL() + "/services/data/v51.0/query?q=SELEKT+Name+FROM+Account";
  EXPECT_THAT(err.text(), StartsWith("HTTP GET request (" + url +
                                     ") failed: [crmkit] Error. http code: 400 Error Message:  "));
  EXPECT_THAT(err.text(), HasSubstr(" Error Code: MALFORMED_QUERY"));
  EXPECT_EQ(err.As<SalesforceError>(), nullptr);
}

// A 200 whose totalSize is text fails during decoding, and that error is returned bare, without
// the HTTP request prefix.
TEST_F(QueryTest, UndecodablePageIsTheDecodingError) {
  const auto client = LoggedIn();
  Answer("GET", "/services/data/v51.0/query", 200, R"({"totalSize":"many","records":[]})");
  auto [page, err] = client->Query("SELECT Name FROM Account");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), HasSubstr("totalSize"));
  EXPECT_THAT(err.text(), ::testing::Not(StartsWith("HTTP GET")));
}

// With the switch on, the same escaping applies, but the path gains a tooling/ segment.
TEST_F(QueryTest, ToolingSwitchRoutesToTheToolingQuery) {
  const auto client = LoggedIn();
  client->SetUseToolingAPI(true);
  auto [page, err] = client->Query("SELECT Id FROM ApexClass");
  EXPECT_TRUE(err);  // the simulated org serves no tooling API
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].request.path, "/services/data/v51.0/tooling/query");
  EXPECT_EQ(journal[0].request.query, "q=SELECT+Id+FROM+ApexClass");
}

// Both threads share one logged-in client and page through two different statements ten times
// each. The final lists show that pages of one statement never mix with the other's.
TEST_F(QueryTest, TwoThreadsQueryOneClientAtOnce) {
  const auto client = LoggedIn();
  const std::string dead = "SELECT Name FROM Account WHERE Type != 'Client'";
  std::vector<std::string> active, inactive;
  {
    std::jthread a([&] {
      for (int i = 0; i < 10; ++i) active = AllNames(*client, kActive);
    });
    std::jthread b([&] {
      for (int i = 0; i < 10; ++i) inactive = AllNames(*client, dead);
    });
  }
  EXPECT_THAT(active, UnorderedElementsAre("Alpha", "Bravo", "Delta"));
  EXPECT_THAT(inactive, ElementsAre("Charlie"));
}

// Every v in the version is dropped, not only a leading one, and apiVersion then reports the
// cleaned value.
TEST(MakeURLTest, DropsEveryVFromTheVersionForGood) {
  const struct {
    const char* version;
    const char* kept;
  } cases[] = {{"51.0", "51.0"}, {"v51.0", "51.0"}, {"vv5v1.0", "51.0"}};
  for (const auto& c : cases) {
    const auto client = NewClient("https://login.example.com", "id", c.version);
    EXPECT_EQ(client->makeURL("sobjects/X/Y/1"),
              std::string("/services/data/v") + c.kept + "/sobjects/X/Y/1");
    EXPECT_EQ(client->apiVersion(), c.kept);
  }
}

// Login uses the version as given, v51.0, and the first query builds vv51.0 from it. makeURL
// rewrites the stored version, so the query after it uses v51.0.
TEST_F(QueryTest, VersionIsUsedAsStoredUntilMakeURLRewritesIt) {
  Answer("POST", "/services/Soap/u/v51.0", 200,
         "<Envelope><Body><loginResponse><result><serverUrl>" + BaseURL() +
             "/services/Soap/u/51.0/00D</serverUrl><sessionId>S</sessionId></result>"
             "</loginResponse></Body></Envelope>",
         "text/xml");
  const auto client = NewClient(BaseURL(), testing::kClientID, "v51.0");
  ASSERT_FALSE(client->LoginPassword(testing::kUser, testing::kPassword, testing::kToken));
  (void)client->Query("SELECT Id FROM Account");
  EXPECT_EQ(client->makeURL("sobjects/Account/Ext__c/1"),
            BaseURL() + "/services/data/v51.0/sobjects/Account/Ext__c/1");
  (void)client->Query("SELECT Id FROM Account");

  const auto journal = Journal();
  // Three entries: the login, the query before makeURL and the query after it.
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].request.path, "/services/data/vv51.0/query");
  EXPECT_EQ(journal[2].request.path, "/services/data/v51.0/query");
}

}  // namespace
}  // namespace crmkit
