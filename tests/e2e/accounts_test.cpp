// The account-to-organisation pass, run by the binary against both simulated services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/simulated_services.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Passed to the binary with a trailing slash; the expected link has no doubled slash, so the slash
// is dropped before building it.
constexpr char kLightning[] = "https://example.lightning.force.com";
// Expected both as the new organisation's description and as its location's address.
const std::string kAddress = "12 rue des Lilas, 69003 Lyon";

// Keeps every non-GET call in journal order, so ElementsAre also checks the order of writes.
std::vector<std::string> Writes(const sim::Server& server) {
  std::vector<std::string> writes;
  for (const std::string& call : Calls(server)) {
    if (!call.starts_with("GET ")) writes.push_back(call);
  }
  return writes;
}

class AccountPass : public SimulatedServices {};

TEST_F(AccountPass, ANewCustomerGetsAnOrganisationWhoseDevicesSyncInTheSameRun) {
  Start(SalesforceSection({ActiveAccount(kDupont, "Garage Dupont")}), NinjaScenario({}));
  // Organisation 7 is created with the template's location, which becomes 61; the service
  // seeds no device for it, so its listing and queries are answered here.
  Answer(ninja_->server(), "GET", "/v2/organization/7/devices", 200,
         json::array({{{"id", 700},
                       {"organizationId", 7},
                       {"locationId", 61},
                       {"nodeClass", "WINDOWS_SERVER"},
                       {"approvalStatus", "APPROVED"},
                       {"systemName", "GD-SRV-01"},
                       {"lastContact", 1700000000}}})
             .dump());
  // These queries return one row each, with an empty cursor, so the device's hardware and OS names
  // come from here.
  Answer(ninja_->server(), "GET", "/v2/queries/computer-systems", 200,
         R"({"cursor": {}, "results": [{"manufacturer": "HP", "model": "ProLiant",
             "serialNumber": "CZ1", "domain": "dupont.local"}]})");
  Answer(ninja_->server(), "GET", "/v2/queries/operating-systems", 200,
         R"({"cursor": {}, "results": [{"name": "Windows Server 2022"}]})");

  // Exit status 0 is required: the new organisation and its device must both be handled in this
  // single run.
  const RunResult result =
      Run({"LOG_LEVEL=debug", std::string("SALESFORCE_LIGHTNING_URL=") + kLightning + "/"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // Creation from template 6 comes first, then the account link in the custom fields, then the
  // renaming of the location copied from the template.
  EXPECT_THAT(Writes(ninja_->server()),
              ElementsAre("POST /v2/organizations?templateOrganizationId=6",
                          "PATCH /v2/organization/7/custom-fields",
                          "PATCH /v2/organization/7/locations/61"));
  EXPECT_EQ(BodyOf(ninja_->server(), "POST /v2/organizations"),
            json({{"name", "Garage Dupont"}, {"description", kAddress}}));
  EXPECT_EQ(BodyOf(ninja_->server(), "PATCH /v2/organization/7/locations/61"),
            json({{"name", "Principal"}, {"address", kAddress}}));
  const auto created = ninja_->organization(7);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->locations.size(), 1u);
  EXPECT_EQ(created->locations[0].name, "Principal");
  // The link is built from the Lightning base, the Account record path and the account id.
  EXPECT_EQ(created->custom_fields.at("lienSalesforce"),
            std::string(kLightning) + "/lightning/r/Account/" + kDupont + "/view");
  EXPECT_EQ(created->custom_fields.at("salesforce"), kDupont);

  EXPECT_THAT(Lines(result.err), Contains(LineLike("DEBU <{any}> 🟩 Create ninja organization "
                                                   "organization=\"Garage Dupont\"")));
  // The creation counter counts this organisation once.
  EXPECT_THAT(Lines(result.err), Contains("  │ 1 organizations created"));
  // Device 700 becomes an asset in the same run, so the new organisation enters the index that the
  // device pass walks. Its Compte__c is the account id.
  const auto assets = Assets();
  ASSERT_EQ(assets.count("700"), 1u);
  EXPECT_EQ(assets.at("700").at("Compte__c"), kDupont);
  EXPECT_EQ(assets.at("700").at("OSName__c"), "Windows Server 2022");
}

// Without a location the organisation is not indexed, so its devices are never listed and it is
// not counted as created.
TEST_F(AccountPass, AnOrganisationCreatedWithoutLocationIsLeftOutOfTheIndex) {
  Start(SalesforceSection({ActiveAccount(kDupont, "Garage Dupont")}),
        NinjaScenario({}, {}, /*templateHasLocation=*/false));
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  EXPECT_THAT(Writes(ninja_->server()),
              ElementsAre("POST /v2/organizations?templateOrganizationId=6",
                          "PATCH /v2/organization/7/custom-fields"));
  // Shows the organisation was skipped by the device pass.
  EXPECT_THAT(Calls(ninja_->server()), Not(Contains("GET /v2/organization/7/devices")));
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("WARN <{any}> Ninja organization has no location "
                                       "organization=\"Garage Dupont\"")));
  EXPECT_THAT(lines, Contains("  │ 0 organizations created"));
  // The debug creation line appears only for organisations that had a location.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Create ninja organization"))));
}

// Only kFermee has an organisation, so kOubliee's dead account leads to no request at all.
TEST_F(AccountPass, DeadAccountsFlagTheirOrganisationOnly) {
  Start(SalesforceSection({DeadAccount(kFermee, "Café fermé"), DeadAccount(kOubliee, "Oubliée")}),
        NinjaScenario({Organization(42, "Café", kFermee, 78)}));
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  EXPECT_THAT(Writes(ninja_->server()), ElementsAre("PATCH /v2/organization/42/custom-fields"));
  for (const sim::JournalEntry& entry : ninja_->server().Journal()) {
    if (entry.request.method == "PATCH") {
      // The body holds only the flag, followed by the encoder's newline. The other custom fields
      // stay, as the next check shows.
      EXPECT_EQ(entry.request.body, "{\"suppressionEnAttente\":true}\n");
    }
  }
  // The existing salesforce link survives the partial update.
  EXPECT_EQ(CustomFields(42), json({{"salesforce", kFermee}, {"suppressionEnAttente", true}}));
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("DEBU <{any}> 🟥 Delete ninja organization "
                                       "location=\"Café fermé\"")));
  EXPECT_THAT(lines, Contains("  │ 1 deleted"));
  // The flagged organisation is still walked by the device pass.
  EXPECT_THAT(Calls(ninja_->server()), Contains("GET /v2/organization/42/devices"));
}

TEST_F(AccountPass, AnAccountReadAsActiveAndDeadIsOnlyUpdated) {
  Start(SalesforceSection({ActiveAccount(kMartin, "Boulangerie Martin")}),
        NinjaScenario({Organization(41, "Martin", kMartin, 77)}));
  // The account changes between the two reads: both answer with it.
  const json page = {{"totalSize", 1},
                     {"done", true},
                     {"records", json::array({{{"attributes", {{"type", "Account"}}},
                                               {"Id", kMartin},
                                               {"Name", "Boulangerie Martin"},
                                               {"Type", "Client"},
                                               {"Contrat_Infogerance_actif__c", true}}})}};
  // The active-account and dead-account reads both get this page, so Martin is seen as both.
  Answer(salesforce_->server(), "GET", "/services/data/v51.0/query", 200, page.dump(), 2);
  const RunResult result = Run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // Update requests only; the missing suppression flag below shows the dead reading did not win.
  EXPECT_THAT(Writes(ninja_->server()),
              ElementsAre("PATCH /v2/organization/41", "PATCH /v2/organization/41/custom-fields"));
  EXPECT_FALSE(CustomFields(41).contains("suppressionEnAttente"));
  EXPECT_THAT(Lines(result.err), Contains("  │ 0 deleted"));
}

// Both organisations link kMartin; the index keeps one entry per account, and the later one
// replaces the earlier.
TEST_F(AccountPass, OfTwoOrganisationsLinkedToOneAccountTheLaterListedIsUsed) {
  Start(SalesforceSection({ActiveAccount(kMartin, "Boulangerie Martin")}),
        NinjaScenario({Organization(41, "Martin ancien", kMartin, 77),
                       Organization(42, "Martin nouveau", kMartin, 78)}));
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  EXPECT_THAT(Writes(ninja_->server()),
              ElementsAre("PATCH /v2/organization/42", "PATCH /v2/organization/42/custom-fields"));
  // Organisation 41 is dropped from the index, so its devices are not walked.
  EXPECT_THAT(Calls(ninja_->server()), Not(Contains("GET /v2/organization/41/devices")));
  // count=1 is the index size after the duplicate was replaced.
  EXPECT_THAT(Lines(result.err),
              Contains(LineLike("DEBU <{any}> Get ninja organizations count=1")));
}

TEST_F(AccountPass, ANumericSalesforceFieldIsIndexedByItsTextForm) {
  Start(SalesforceSection({}),
        NinjaScenario({Organization(42, "Numérique", 42, 78)}, {}, true, "NUMERIC"));
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // With no account to match nothing is written, yet the organisation is still indexed (count=1)
  // and its devices are listed.
  EXPECT_THAT(Writes(ninja_->server()), IsEmpty());
  EXPECT_THAT(Calls(ninja_->server()), Contains("GET /v2/organization/42/devices"));
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("DEBU <{any}> Get ninja organizations count=1")));
  EXPECT_THAT(lines, Contains(LineLike("DEBU <{any}> assetsync - pushed assets "
                                       "organization=Numérique assets=0")));
}

TEST_F(AccountPass, NothingIsWrittenWhenTheOrganisationsCannotBeListed) {
  Start(SalesforceSection(
            {ActiveAccount(kMartin, "Boulangerie Martin"), DeadAccount(kFermee, "Café fermé")}),
        NinjaScenario({Organization(41, "Martin", kMartin, 77)}));
  // A 503 on the organisation listing is fatal for the account pass.
  Answer(ninja_->server(), "GET", "/v2/organizations-detailed", 503, R"({"error": "busy"})");
  const RunResult result = Run();
  EXPECT_EQ(result.exitStatus, 1);

  // No write is attempted on either service: nothing on NinjaRMM here, and no Salesforce upsert
  // below.
  EXPECT_THAT(Writes(ninja_->server()), IsEmpty());
  // The seeded count, so no organisation was created.
  EXPECT_EQ(ninja_->state().organizations.size(), 2u);
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("ERRO Failed getting ninja organizations "
                                       "error=\"error bad status code '503' : {any}\"")));
  // The fatal line is last and wraps the listing error in its own message.
  EXPECT_THAT(lines.back(),
              LineLike("FATA Failed syncing Salesforce to Ninja error=\"impossible de récupérer "
                       "les organisations NinjaRMM, error bad status code '503' : {any}\""));
  // The run stops before its closing summary line.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("sync done"))));
  EXPECT_THAT(salesforce_->server().Journal(),
              Not(Contains(::testing::Field(&sim::JournalEntry::request,
                                            ::testing::Field(&sim::Request::method, "PATCH")))));
}

// Organisation 41's link cannot be read, so the index lacks Martin. Creating organisations for
// accounts missing from the index could duplicate 41, so every creation is skipped, while updates
// and flags on readable organisations go ahead.
TEST_F(AccountPass, WithAnUnreadOrganisationNoOrganisationIsCreated) {
  Start(SalesforceSection(
            {ActiveAccount(kMartin, "Boulangerie Martin"), ActiveAccount(kDupont, "Garage Dupont"),
             ActiveAccount(kLeroy, "Fleurs Leroy"), DeadAccount(kFermee, "Café fermé")}),
        NinjaScenario({Organization(41, "Martin", kMartin, 77),
                       Organization(42, "Dupont", kDupont, 78),
                       Organization(43, "Café", kFermee, 79)}));
  Answer(ninja_->server(), "GET", "/v2/organization/41/custom-fields", 500, R"({"error": "x"})");
  const RunResult result = Run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  const std::vector<std::string> writes = Writes(ninja_->server());
  // Unordered, since only the set of writes matters here: Dupont's organisation is updated and
  // Café's is flagged.
  EXPECT_THAT(writes, ::testing::UnorderedElementsAre("PATCH /v2/organization/42",
                                                      "PATCH /v2/organization/42/custom-fields",
                                                      "PATCH /v2/organization/43/custom-fields"));
  // Still the seeded count: neither Martin nor Leroy got a new organisation.
  EXPECT_EQ(ninja_->state().organizations.size(), 4u);
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("ERRO Failed getting ninja organization custom fields "
                                       "error={any}")));
  // One warning per active account missing from the index: Martin's organisation is unreadable and
  // Leroy has none.
  for (const char* name : {"Boulangerie Martin", "Fleurs Leroy"}) {
    EXPECT_THAT(lines, Contains(std::string("WARN Ninja organization creation skipped, "
                                            "organization index incomplete organization=\"") +
                                name + "\""));
  }
  EXPECT_THAT(lines, Contains("  │ 1 updated"));
  EXPECT_THAT(lines, Contains("  │ 1 deleted"));
  // Missing flag is read as false, so this checks the flag was set.
  EXPECT_EQ(CustomFields(43).value("suppressionEnAttente", false), true);
}

}  // namespace
}  // namespace e2e
