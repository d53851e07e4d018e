// Whole runs: the typical run and its repetition, the debug output, start-up failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/simulated_services.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Expected as the first line of every run: the working directory is a fresh scratch directory
// where nothing is written. `{ts}` matches its date and time prefix.
const std::string kNoEnvFile =
    "{ts} INFO No .env file found, loading from system environment variables";

// One customer under contract whose organisation 41 has one approved workstation.
class TypicalRun : public SimulatedServices {
 protected:
  // Salesforce holds one active account. NinjaRMM holds template organisation 6 and organisation
  // 41, which is linked to that account and has location 77. Device 512 sits in that organisation
  // and location, with hardware and system rows and needsReboot true.
  void SetUp() override {
    Start(SalesforceSection({ActiveAccount(kMartin, "Boulangerie Martin")}),
          NinjaScenario(
              {Organization(41, "Martin", kMartin, 77)},
              {WithRows(Device(512, 41, 77, "WINDOWS_WORKSTATION", "BM-CAISSE-01"), true)}));
  }

  // Fields follow the fixtures. Name and Serial__c come from systemName, Emplacement__c is the
  // location name built as name + " siège", and ExternalID__c is the device id as text. The half
  // second of lastContact 1700000000.5 does not appear in LastReport__c.
  json ExpectedAsset() const {
    return {{"Compte__c", kMartin},
            {"Domain__c", "martin.local"},
            {"Emplacement__c", "Martin siège"},
            {"ExternalID__c", "512"},
            {"Hyperviseur__c", false},
            {"LastReport__c", "2023-11-14T22:13:20.000+0000"},
            {"Machine_Virtuelle__c", false},
            {"Model__c", "OptiPlex 7090"},
            {"Name", "BM-CAISSE-01"},
            {"OSCategory__c", "WINDOWS_WORKSTATION"},
            {"OSName__c", "Windows 11 Professionnel"},
            {"Serial__c", "SN-BM-CAISSE-01"},
            {"Vendor__c", "Dell Inc."}};
  }
};

TEST_F(TypicalRun, RefreshesTheOrganisationAndPushesItsDevice) {
  // Replaces the default TZ=UTC, because Environment drops a default when an extra entry has the
  // same name.
  const RunResult result = Run({"TZ=CET-1"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // LinesLike needs every line, in this exact order and count.
  EXPECT_THAT(Lines(result.err), LinesLike({
                                     kNoEnvFile,
                                     "INFO Salesforce to NinjaRMM sync started at={at}",
                                     "INFO Salesforce -> NinjaRMM sync done took={took}",
                                     "  report=",
                                     "  │ 0 organizations created",
                                     "  │ 1 updated",
                                     "  │ 0 deleted",
                                     "INFO NinjaRMM -> Salesforce sync started at={at}",
                                     "INFO NinjaRMM -> Salesforce took={took}",
                                 }));

  // Calls leaves out token requests, so this is the exact sequence of API calls; the two device
  // queries filter on id 512.
  EXPECT_THAT(
      Calls(ninja_->server()),
      ElementsAre("GET /v2/organizations-detailed", "GET /v2/organization/6/custom-fields",
                  "GET /v2/organization/41/custom-fields", "PATCH /v2/organization/41",
                  "PATCH /v2/organization/41/custom-fields", "GET /v2/organization/41/devices",
                  "GET /v2/queries/computer-systems?df=id+eq+512&pageSize=20",
                  "GET /v2/queries/operating-systems?df=id+eq+512&pageSize=20"));
  // BodyOf also checks the request was sent exactly once. The description joins the account's
  // street, postal code and city.
  EXPECT_EQ(
      BodyOf(ninja_->server(), "PATCH /v2/organization/41"),
      json({{"name", "Boulangerie Martin"}, {"description", "12 rue des Lilas, 69003 Lyon"}}));
  // contratInfogerance is true because the account has Contrat_Infogerance_actif__c; the link is
  // built from the simulator's base URL and the account id.
  EXPECT_EQ(CustomFields(41),
            json({{"salesforce", kMartin},
                  {"lienSalesforce",
                   salesforce_->base_url() + "/lightning/r/Account/" + kMartin + "/view"},
                  {"appelClientNecessaire", false},
                  {"contratCloudComputing", false},
                  {"contratInfogerance", true},
                  {"contratCybersecurite", false},
                  {"contratTelecom", false}}));

  // The last contact travels in the local zone of the run.
  const json sent = BodyOf(salesforce_->server(),
                           "PATCH /services/data/v51.0/sobjects/Asset_RMM__c/"
                           "ExternalID__c/512");
  // With TZ=CET-1, the 22:13:20 UTC stored for the asset is sent as 23:13:20 at offset +01:00.
  EXPECT_EQ(sent["LastReport__c"], "2023-11-14T23:13:20+01:00");
  auto assets = Assets();
  ASSERT_EQ(assets.size(), 1u);
  // The Id is assigned by the simulator, so it is dropped before the whole record is compared.
  assets["512"].erase("Id");
  EXPECT_EQ(assets["512"], ExpectedAsset());
}

TEST_F(TypicalRun, ASecondRunUpdatesWhatTheFirstWrote) {
  ASSERT_EQ(Run().exitStatus, 0);
  const std::string assetID = Assets().at("512").at("Id");
  // Clearing the journal leaves only the second run's requests for Calls.
  ninja_->server().ClearJournal();

  const RunResult second = Run();
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  // Still the template plus organisation 41: nothing was created.
  EXPECT_EQ(ninja_->state().organizations.size(), 2u);
  EXPECT_THAT(Calls(ninja_->server()), Not(Contains(StartsWith("POST"))));
  const auto assets = Assets();
  ASSERT_EQ(assets.size(), 1u);
  // The same Id shows the existing asset was updated rather than inserted again.
  EXPECT_EQ(assets.at("512").at("Id"), assetID);
  EXPECT_THAT(Lines(second.err), Contains("  │ 1 updated"));
}

TEST_F(TypicalRun, DebugOutputLineByLine) {
  // Debug level adds a source location to each line, matched by `{line}`.
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(Lines(result.err),
              LinesLike({
                  kNoEnvFile,
                  "DEBU <src/main.cpp:{line}> Initialisation réussie de Salesforce",
                  "DEBU <src/main.cpp:{line}> Initialisation réussie de NinjaRMM",
                  "INFO <sync/accountsync.cpp:{line}> Salesforce to NinjaRMM sync started at={at}",
                  "DEBU <sync/accountsync.cpp:{line}> Get salesforce active accounts count=1",
                  "DEBU <sync/accountsync.cpp:{line}> Get salesforce dead accounts count=0",
                  "DEBU <sync/accountsync.cpp:{line}> Get ninja organizations count=1",
                  "DEBU <sync/accountsync.cpp:{line}> 🟧 Update ninja organization "
                  "organization=\"Boulangerie Martin\"",
                  "INFO <sync/accountsync.cpp:{line}> Salesforce -> NinjaRMM sync done took={took}",
                  "  report=",
                  "  │ 0 organizations created",
                  "  │ 1 updated",
                  "  │ 0 deleted",
                  "INFO <sync/assetsync.cpp:{line}> NinjaRMM -> Salesforce sync started at={at}",
                  "DEBU <sync/assetsync.cpp:{line}> assetsync - pushed assets organization=Martin "
                  "assets=1",
                  "INFO <sync/assetsync.cpp:{line}> NinjaRMM -> Salesforce took={took}",
              }));
}

TEST_F(TypicalRun, ARefusedSalesforceLoginStopsBeforeNinjaRMM) {
  // Replaces the default password, so the Salesforce login is refused.
  const RunResult result = Run({"SALESFORCE_PWD=wrong"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(Lines(result.err),
              LinesLike({kNoEnvFile, "FATA Erreur à l'initialisation de Salesforce", "  error=",
                         std::string("  │ echec d'authentification de ") + kSalesforceUser,
                         "  │ [crmkit] Error. http code: 500 Error Message:  {any}"}));
  // The rejected password must not leak into the log.
  EXPECT_THAT(result.err, Not(::testing::HasSubstr("wrong")));
  // Journal, unlike Calls, also holds token requests, so not even a token was asked of NinjaRMM.
  EXPECT_THAT(ninja_->server().Journal(), IsEmpty());
}

TEST_F(TypicalRun, ARefusedNinjaTokenStopsBeforeThePasses) {
  // The Salesforce login succeeds first, and then the NinjaRMM token request is refused with 401.
  const RunResult result = Run({"NINJA_CLIENT_SECRET=wrong-secret"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(Lines(result.err), LinesLike({kNoEnvFile,
                                            "FATA Erreur à l'initialisation de NinjaRMM "
                                            "error=\"error bad status code '401': {any}\""}));
  EXPECT_THAT(result.err, Not(::testing::HasSubstr("wrong-secret")));
  // Calls ignores token requests, so this allows the refused token call while ruling out any API
  // call.
  EXPECT_THAT(Calls(ninja_->server()), IsEmpty());
  // Only the SOAP login reached Salesforce.
  EXPECT_THAT(Calls(salesforce_->server()), ElementsAre("POST /services/Soap/u/51.0"));
}

TEST_F(TypicalRun, TheSalesforceLoginComesBeforeTheNinjaVariablesAreRead) {
  // An empty value replaces the default and is reported as unset.
  const RunResult result = Run({"NINJA_CLIENT_ID="});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_THAT(
      Lines(result.err),
      LinesLike({kNoEnvFile,
                 "FATA Environement varialbes 'NINJA_CLIENT_ID' is not set but mandatory !"}));
  // The login still happened, which shows the Salesforce login comes before this variable is
  // checked.
  EXPECT_THAT(Calls(salesforce_->server()), ElementsAre("POST /services/Soap/u/51.0"));
  EXPECT_THAT(ninja_->server().Journal(), IsEmpty());
}

}  // namespace
}  // namespace e2e
