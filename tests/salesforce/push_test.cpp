/*
 * Drives Push against a simulated Salesforce org and checks the one PATCH it sends. The path is
 * the external-ID upsert route with the device ID appended, and the JSON body carries twelve
 * fields mapped from Asset members. The fixture pins the local zone before any test runs, so times
 * serialize with a known offset. It also seeds the asset's account and a fallback account, and
 * reads back the request journal that was cleared after login. AssetText is checked separately for
 * the way it prints an asset in a refusal message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "salesforce/asset.h"
#include "simulated_salesforce.h"

namespace salesforce {
namespace {

using nlohmann::json;
using platform::Instant;
using platform::Zone;
using ::testing::IsEmpty;

// Account that the full asset belongs to; SetUp seeds it so the upsert can reference it.
constexpr char kAccountID[] = "0015g00000AbCdEAAV";
// Expected in Compte__c whenever the asset's account ID is empty; SetUp seeds it as a second
// account.
constexpr char kFallbackAccountID[] = "0012p00002MLt0VAAT";
// Upsert route keyed by external ID; the tests append the device ID to it as decimal text, sign
// included.
constexpr char kAssetPath[] = "/services/data/v51.0/sobjects/Asset_RMM__c/ExternalID__c/";

// 2024-04-02 09:15:30.9 UTC, 10:15:30.9 in the tests' local zone.
const Instant kLastReport = Instant::FromUnix(1712049330, 900000000, Zone::kLocal);

// Sets every member, with Hyperviseur and RedemarrageNecessaire true, so each case below states
// only its difference from this asset.
Asset FullAsset() {
  Asset asset;
  asset.ID = 512;
  asset.AccountID = kAccountID;
  asset.Name = "PC-COMPTA";
  asset.Domain = "corp.local";
  asset.LastReport = kLastReport;
  asset.Model = "OptiPlex 7090";
  asset.OSCategory = "WINDOWS_WORKSTATION";
  asset.OSName = "Windows 11 Pro";
  asset.Serial = "5XK2L93";
  asset.Vendor = "Dell Inc.";
  asset.Emplacement = "Siège";
  asset.Hyperviseur = true;
  asset.RedemarrageNecessaire = true;
  return asset;
}

// The body FullAsset must produce. LastReport is written in the pinned local zone, one hour ahead,
// and its fraction is dropped. RedemarrageNecessaire has no field, and Machine_Virtuelle__c stays
// false.
json FullBody() {
  return {{"Compte__c", kAccountID},       {"Name", "PC-COMPTA"},
          {"Domain__c", "corp.local"},     {"LastReport__c", "2024-04-02T10:15:30+01:00"},
          {"Model__c", "OptiPlex 7090"},   {"OSCategory__c", "WINDOWS_WORKSTATION"},
          {"OSName__c", "Windows 11 Pro"}, {"Serial__c", "5XK2L93"},
          {"Vendor__c", "Dell Inc."},      {"Emplacement__c", "Siège"},
          {"Hyperviseur__c", true},        {"Machine_Virtuelle__c", false}};
}

class AssetPush : public testing::SimulatedSalesforce {
 protected:
  // tzset must follow setenv so the C library rereads TZ before any time is formatted or
  // Zone::kLocal is used.
  static void SetUpTestSuite() {
    // A fixed zone one hour ahead of UTC, without summer time.
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
  }

  void SetUp() override {
    // Two accounts: the one the full asset names and the fallback used when the asset's account ID
    // is empty.
    Open(testing::Scenario(json::array({{{"Id", kAccountID}, {"Name", "Boulangerie"}},
                                        {{"Id", kFallbackAccountID}, {"Name", "Sans compte"}}})));
  }

  // The one request Push made: its path and its body.
  std::pair<std::string, json> Sent() const {
    // Fails the test when Push made no request or more than one. With none it returns an empty
    // path and a null body, so the caller's comparisons fail instead of indexing an empty journal.
    const auto journal = Journal();
    EXPECT_EQ(journal.size(), 1u);
    if (journal.empty()) return {};
    EXPECT_EQ(journal[0].request.method, "PATCH");
    return {journal[0].request.path, json::parse(journal[0].request.body)};
  }
};

TEST_F(AssetPush, SendsTheTwelveFieldsUnderTheDeviceId) {
  struct Case {
    const char* name;
    std::function<void(Asset&, json&)> change;
  };
  // Each case edits the asset and the expected body together, keeping the two in step.
  const Case cases[] = {
      {"full", [](Asset&, json&) {}},
      {"restart flag is not sent", [](Asset& a, json&) { a.RedemarrageNecessaire = false; }},
      {"virtual machine",
       [](Asset& a, json& b) {
         a.Hyperviseur = false;
         a.MachineVirtuelle = true;
         b["Hyperviseur__c"] = false;
         b["Machine_Virtuelle__c"] = true;
       }},
      {"instant carried in UTC",
       [](Asset& a, json& b) {
         // An instant that is already in UTC is written with Z rather than an offset.
         a.LastReport = kLastReport.UTC();
         b["LastReport__c"] = "2024-04-02T09:15:30Z";
       }},
      {"empty account gets the fallback",
       [](Asset& a, json& b) {
         // Only the account member changes; the remaining fields must still match FullBody.
         a.AccountID.clear();
         b["Compte__c"] = kFallbackAccountID;
       }},
      {"empty texts are sent empty",
       [](Asset& a, json& b) {
         a.Domain.clear();
         a.Serial.clear();
         b["Domain__c"] = "";
         b["Serial__c"] = "";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that Sent sees only the request of this case.
    sim_->server().ClearJournal();
    Asset asset = FullAsset();
    json body = FullBody();
    c.change(asset, body);
    const platform::Error error = Push(asset);
    EXPECT_FALSE(error) << error.text();
    const auto [path, sent] = Sent();
    EXPECT_EQ(path, std::string(kAssetPath) + "512");
    EXPECT_EQ(sent, body);
  }
  // Every push above went to the one record of device 512.
  const auto assets = sim_->Assets();
  // All six upserts used external ID 512, so they updated one record instead of creating several.
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0]["ExternalID__c"], "512");
}

TEST_F(AssetPush, AnEmptyAssetStillSendsEveryField) {
  // Push still sends the request when every member is empty; it is the simulator that refuses it.
  const platform::Error error = Push(Asset{});
  EXPECT_TRUE(error);  // the service requires a name
  const auto [path, sent] = Sent();
  // A zero ID still forms the path, and the default instant is written as year one at midnight in
  // UTC.
  EXPECT_EQ(path, std::string(kAssetPath) + "0");
  const json body = {{"Compte__c", kFallbackAccountID},
                     {"Name", ""},
                     {"Domain__c", ""},
                     {"LastReport__c", "0001-01-01T00:00:00Z"},
                     {"Model__c", ""},
                     {"OSCategory__c", ""},
                     {"OSName__c", ""},
                     {"Serial__c", ""},
                     {"Vendor__c", ""},
                     {"Emplacement__c", ""},
                     {"Hyperviseur__c", false},
                     {"Machine_Virtuelle__c", false}};
  EXPECT_EQ(sent, body);
  // The refused upsert stored nothing.
  EXPECT_THAT(sim_->Assets(), IsEmpty());
}

TEST_F(AssetPush, NegativeIdsTravelWithTheirSign) {
  Asset asset = FullAsset();
  asset.ID = -7;
  EXPECT_FALSE(Push(asset));
  // Negative IDs are formatted with their minus sign.
  EXPECT_EQ(Sent().first, std::string(kAssetPath) + "-7");
}

TEST_F(AssetPush, ARefusedUpsertGivesTheWholeAssetAndNoCause) {
  // Answers the next PATCH on any path with 400 and a Salesforce-style error list.
  Fail("PATCH", "*", 400, R"([{"message": "Locked", "errorCode": "UNABLE_TO_LOCK_ROW"}])");
  const platform::Error error = Push(FullAsset());
  ASSERT_TRUE(error);
  // The refusal is not carried as a cause. The text describes the asset instead, with LastReport
  // in local time, its fraction and the zone name.
  EXPECT_FALSE(error.cause());
  EXPECT_EQ(error.text(),
            "impossible de créer l'asset {ID:512 AccountID:0015g00000AbCdEAAV Name:PC-COMPTA "
            "Domain:corp.local LastReport:2024-04-02 10:15:30.9 +0100 CET Model:OptiPlex 7090 "
            "OSCategory:WINDOWS_WORKSTATION OSName:Windows 11 Pro Serial:5XK2L93 "
            "Vendor:Dell Inc. Emplacement:Siège Hyperviseur:true MachineVirtuelle:false "
            "RedemarrageNecessaire:true}");
}

TEST(AssetText, WritesEmptyTextsAsNothingAndTheZeroTime) {
  // Empty texts leave nothing after their colon, and the default instant prints with a zero offset
  // in UTC.
  EXPECT_EQ(AssetText(Asset{}),
            "{ID:0 AccountID: Name: Domain: LastReport:0001-01-01 00:00:00 +0000 UTC Model: "
            "OSCategory: OSName: Serial: Vendor: Emplacement: Hyperviseur:false "
            "MachineVirtuelle:false RedemarrageNecessaire:false}");
}

}  // namespace
}  // namespace salesforce
