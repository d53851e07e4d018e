/*
 * Tests the account reads against a simulated CRM service. GetActiveAccounts and GetDeadAccounts
 * each send one fixed query, follow next-page locators to the last page and gather the records
 * into AccountsByID, keyed by record id. AccountReads opens a scenario of eight accounts served
 * two per page; the journal shows which requests went out, and Fail forces an error answer on a
 * path. Other tests feed hand-built records to parseAccount and parseAll, and Session checks
 * Init's login and the text of its failure.
 */
#include "salesforce/accounts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "crmkit/force.h"
#include "sim/common/http.h"
#include "simulated_salesforce.h"

namespace salesforce {
namespace {

using platform::json::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::Scenario;
using ::testing::StartsWith;

// Selects client accounts with at least one of three contracts; the dead statement below is its
// negation by De Morgan's laws, so each scenario account lands in exactly one of the two sets.
constexpr char kActiveStatement[] =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type = 'Client' AND (Contrat_Infogerance_actif__c = true OR "
    "Contrat_Cloud_Computing_actif__c = true OR Contrat_Cybersecurite_actif__c = true)";
constexpr char kDeadStatement[] =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type != 'Client' OR (Contrat_Infogerance_actif__c = false AND "
    "Contrat_Cloud_Computing_actif__c = false AND Contrat_Cybersecurite_actif__c = false)";
constexpr char kQueryPath[] = "/services/data/v51.0/query";

// Five active accounts (three pages of two) and three dead ones.
nlohmann::json Accounts() {
  // Only Alpha has an address and several flags; Foxtrot has a contract but is not a client, Golf
  // has only the telecom contract and Hotel none, so those three are dead.
  return nlohmann::json::parse(R"([
    {"Name": "Alpha", "Type": "Client", "Contrat_Infogerance_actif__c": true,
     "Contrat_Internet_et_Telecom_actif__c": true,
     "Supervision_Appel_client_n_cessaire__c": true,
     "BillingAddress": {"street": "12 rue des Lilas", "postalCode": "69003", "city": "Lyon",
                        "country": "France"}},
    {"Name": "Bravo", "Type": "Client", "Contrat_Cloud_Computing_actif__c": true},
    {"Name": "Charlie", "Type": "Client", "Contrat_Cybersecurite_actif__c": true},
    {"Name": "Delta", "Type": "Client", "Contrat_Infogerance_actif__c": true},
    {"Name": "Echo", "Type": "Client", "Contrat_Infogerance_actif__c": true},
    {"Name": "Foxtrot", "Type": "Prospect", "Contrat_Infogerance_actif__c": true},
    {"Name": "Golf", "Type": "Client", "Contrat_Internet_et_Telecom_actif__c": true},
    {"Name": "Hotel", "Type": "Client"}
  ])");
}

std::set<std::string> Names(const AccountsByID& accounts) {
  std::set<std::string> names;
  for (const auto& [id, account] : accounts) {
    // Also checks that each key equals the account's own ID.
    EXPECT_EQ(id, account.ID);
    names.insert(account.Name);
  }
  return names;
}

// The "q" parameter of a query request, decoded.
std::string Statement(const sim::Request& request) {
  // The query string is form-encoded, so it is decoded before "q" is looked up; an absent "q"
  // gives an empty text.
  auto [form, error] = sim::DecodeForm(request.query);
  EXPECT_FALSE(error);
  for (const auto& [key, value] : form) {
    if (key == "q") return value;
  }
  return "";
}

class AccountReads : public testing::SimulatedSalesforce {
 protected:
  // A page size of 2 splits the five active accounts into three pages.
  void SetUp() override { Open(Scenario(Accounts(), 2)); }
};

struct Read {
  const char* name;
  std::function<platform::Result<AccountsByID>()> read;
  const char* statement;
  std::set<std::string> names;
};

const Read kReads[] = {
    {"active", GetActiveAccounts, kActiveStatement, {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
    {"dead", GetDeadAccounts, kDeadStatement, {"Foxtrot", "Golf", "Hotel"}},
};

TEST_F(AccountReads, EachReadSendsItsStatementAndReadsEveryPage) {
  for (const Read& r : kReads) {
    SCOPED_TRACE(r.name);
    // Clearing the journal per read makes the first entry that read's own query.
    sim_->server().ClearJournal();
    const auto [accounts, error] = r.read();
    ASSERT_FALSE(error) << error.text();
    EXPECT_EQ(Names(accounts), r.names);
    const auto journal = Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0].request.path, kQueryPath);
    EXPECT_EQ(Statement(journal[0].request), r.statement);
  }
}

TEST_F(AccountReads, NextPagesAreRequestedByTheLocatorOfThePageBefore) {
  const auto [accounts, error] = GetActiveAccounts();
  ASSERT_FALSE(error) << error.text();
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 3u);
  // The second request follows the locator from the first page; its suffix goes from -2 to -4 on
  // the next page, in step with two records per page.
  const std::string& second = journal[1].request.path;
  ASSERT_THAT(second, StartsWith(std::string(kQueryPath) + "/"));
  ASSERT_TRUE(second.ends_with("-2")) << second;
  EXPECT_EQ(journal[2].request.path, second.substr(0, second.size() - 1) + "4");
}

TEST_F(AccountReads, MapsEveryFieldOfTheRecord) {
  const auto [accounts, error] = GetActiveAccounts();
  ASSERT_FALSE(error) << error.text();
  const auto alpha = std::ranges::find_if(
      accounts, [](const auto& entry) { return entry.second.Name == "Alpha"; });
  ASSERT_NE(alpha, accounts.end());
  Account want;
  want.ID = alpha->first;
  want.Name = "Alpha";
  // The billing address is joined as street, then postal code and city, then country.
  want.Address = "12 rue des Lilas, 69003 Lyon, France";
  want.ContratInfogerance = true;
  want.ContratTelecom = true;
  want.AppelClientNecessaire = true;
  EXPECT_EQ(alpha->second, want);
  // Ids made by the simulator have 18 characters.
  EXPECT_EQ(alpha->first.size(), 18u);
}

TEST_F(AccountReads, AFailedNextPageKeepsTheAccountsReadBeforeIt) {
  // The pattern matches only next-page paths, so the first page succeeds and its two accounts are
  // kept.
  Fail("GET", std::string(kQueryPath) + "/*", 500,
       R"([{"message": "Server busy", "errorCode": "SERVER_UNAVAILABLE"}])");
  const LogCapture log;
  const auto [accounts, error] = GetActiveAccounts();

  EXPECT_EQ(accounts.size(), 2u);
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  ASSERT_TRUE(error);
  ASSERT_TRUE(error.cause());
  EXPECT_THAT(error.cause().text(), StartsWith("HTTP GET request ("));
  EXPECT_EQ(error.text(), "impossible de passer à la page suivante (" + journal[1].request.path +
                              ") " + error.cause().text());
  // This failure is returned, not logged.
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(AccountReads, AFailedFirstQueryGivesNoAccountAndOnlyTheActiveReadLogsIt) {
  for (const Read& r : kReads) {
    SCOPED_TRACE(r.name);
    // The exact query path fails the very first request, so no page is read.
    Fail("GET", kQueryPath, 400,
         R"([{"message": "unexpected token", "errorCode": "MALFORMED_QUERY"}])");
    const LogCapture log;
    const auto [accounts, error] = r.read();

    EXPECT_THAT(accounts, IsEmpty());
    ASSERT_TRUE(error);
    ASSERT_TRUE(error.cause());
    const std::string cause = error.cause().text();
    EXPECT_THAT(cause, StartsWith("HTTP GET request ("));
    EXPECT_EQ(error.text(), std::string("impossible de récupérer les comptes avec la requete ") +
                                r.statement + ", " + cause);
    const std::vector<std::string> lines = log.Lines();
    // Only the active read writes an ERRO line with the statement and the cause; the dead read
    // just returns the error.
    if (std::string(r.name) == "dead") {
      EXPECT_THAT(lines, IsEmpty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].ends_with(std::string("ERRO Failed querying Salesforce query=\"") +
                                     r.statement + "\" error=\"" + cause + "\"\n"))
          << lines[0];
    }
  }
}

crmkit::SObject Record(std::initializer_list<std::pair<const char*, Value>> fields) {
  crmkit::SObject record;
  // Sets the pairs in the order given.
  for (const auto& [name, value] : fields) record.Set(name, value);
  return record;
}

TEST(ParseAccount, UnusableValuesGiveEmptyTextsAndFalse) {
  // A numeric Id, a null Name and a plain-text BillingAddress all give empty texts; among the
  // flags, "TRUE" and "t" read as true while "yes" and 1.0 read as false.
  const crmkit::SObject record = Record({{"Id", 42.0},
                                         {"Name", nullptr},
                                         {"BillingAddress", "12 rue des Lilas"},
                                         {"Contrat_Infogerance_actif__c", "TRUE"},
                                         {"Contrat_Cloud_Computing_actif__c", "yes"},
                                         {"Contrat_Cybersecurite_actif__c", 1.0},
                                         {"Supervision_Appel_client_n_cessaire__c", "t"}});
  Account want;
  want.ContratInfogerance = true;
  want.AppelClientNecessaire = true;
  EXPECT_EQ(parseAccount(record), want);
}

TEST(ParseAll, TheLastRecordOfAnIdWinsAndUnusableIdsShareTheEmptyKey) {
  AccountsByID accounts;
  parseAll(accounts, {Record({{"Id", "001A"}, {"Name", "first"}}),
                      Record({{"Id", "001B"}, {"Name", "other"}})});
  // parseAll adds to the map it is given: this second call overwrites 001A and keeps 001B.
  parseAll(accounts, {Record({{"Id", "001A"}, {"Name", "second"}}), Record({{"Name", "missing"}}),
                      Record({{"Id", nullptr}, {"Name", "null"}}),
                      Record({{"Id", 7.0}, {"Name", "number"}})});
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts.at("001A").Name, "second");
  EXPECT_EQ(accounts.at("001B").Name, "other");
  // Missing, null and numeric Ids all map to the empty key, and the last of them, "number", is the
  // one that stays.
  EXPECT_EQ(accounts.at("").Name, "number");
}

class Session : public testing::SimulatedSalesforce {};

TEST_F(Session, InitLogsInOnTheConfiguredEndpointWithVersion51) {
  Open(Scenario(nlohmann::json::array()));
  ASSERT_NE(sfClient(), nullptr);
  EXPECT_TRUE(sfClient()->isLoggedIn());
  EXPECT_EQ(sfClient()->apiVersion(), "51.0");
  // After Open the client has a session on API version 51.0, and its instance URL is the
  // simulator's.
  EXPECT_EQ(InstanceURL(), sim_->base_url());
}

TEST_F(Session, AFailedLoginNamesTheUserAndKeepsOnlyTheLoginErrorText) {
  Open(Scenario(nlohmann::json::array()));
  sim_->server().ClearJournal();
  // The journal was just cleared, so only this login attempt with the wrong password will show.
  const platform::Error error = Init(testing::kClientID, testing::kUser, "wrong", testing::kToken);

  ASSERT_TRUE(error);
  EXPECT_FALSE(error.cause());
  const std::string firstLine = std::string("echec d'authentification de ") + testing::kUser + "\n";
  ASSERT_THAT(error.text(), StartsWith(firstLine));
  EXPECT_THAT(error.text().substr(firstLine.size()), StartsWith("[crmkit] Error. http code: 500"));
  // The wrong password never appears in the error text.
  EXPECT_EQ(error.text().find("wrong"), std::string::npos);
  ASSERT_NE(sfClient(), nullptr);  // kept, without a session
  EXPECT_FALSE(sfClient()->isLoggedIn());
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  // A single SOAP login request at version 51.0, with nothing sent after it.
  EXPECT_EQ(journal[0].request.path, "/services/Soap/u/51.0");
}

}  // namespace
}  // namespace salesforce
