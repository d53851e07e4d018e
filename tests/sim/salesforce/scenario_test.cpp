/*
 * Checks how a "salesforce" JSON section becomes settings plus a record store, how mistakes come
 * back as one error text prefixed with the path of the offending member, and how stored records
 * render back to JSON. ScenarioFromJson and ReadSection both return a value paired with an error
 * that is tested by truth and read with text(). RecordToJson takes the table together with one of
 * its records, since the table's schema decides which members appear and how they are written.
 */
#include "sim/salesforce/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace sim::salesforce {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// An empty section is valid: every setting takes its default, and the asset table gets its
// built-in schema with prefix a0X and the listed fields.
TEST(SalesforceScenarioTest, EmptySectionGivesDefaultsAndTheBuiltInAssetSchema) {
  auto [scenario, error] = ScenarioFromJson(json::object());
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(scenario.settings.org_id, "00D5g000000AsSyEAK");
  EXPECT_EQ(scenario.settings.batch_size, 2000u);
  const ObjectSchema& assets = scenario.store.assets().schema();
  EXPECT_EQ(assets.key_prefix, "a0X");
  for (const char* name : {"Compte__c", "Name", "Domain__c", "LastReport__c", "Model__c",
                           "OSCategory__c", "OSName__c", "Serial__c", "Vendor__c", "Emplacement__c",
                           "Hyperviseur__c", "Machine_Virtuelle__c", "ExternalID__c"}) {
    EXPECT_NE(assets.Find(name), nullptr) << name;
  }
  // Find resolves a fully lower-cased name to the same field, and that field is the one flagged as
  // the external id.
  EXPECT_TRUE(assets.Find("externalid__c")->external_id);
}

// Record-level mistakes carry the Salesforce error code after the path, such as
// REQUIRED_FIELD_MISSING. Member-level mistakes name the exact member, down to a nested one such
// as BillingAddress.zip. A duplicate Id is reported in its 18-character form.
TEST(SalesforceScenarioTest, MistakesAreNamedByTheirPlace) {
  const struct {
    const char* section;
    const char* error;
  } cases[] = {
      {R"({"orgId": "005000000000000"})", "salesforce.orgId: expected an organisation Id"},
      {R"({"batchSize": 0})", "salesforce.batchSize: expected 1 to 2000"},
      {R"({"user": []})", "salesforce.user: unknown member"},
      {R"({"users": [{"password": "x"}]})", "salesforce.users[0].username: expected a text"},
      {R"({"users": [{"username": "a"}, {"username": "A"}]})",
       "salesforce.users[1].username: user name A is used twice"},
      {R"({"accounts": [{"Name": "A", "Contrat_Infogerance_actif__c": "oui"}]})",
       "salesforce.accounts[0]: JSON_PARSER_ERROR: Cannot deserialize instance of boolean"},
      {R"({"accounts": [{"Type": "Client"}]})",
       "salesforce.accounts[0]: REQUIRED_FIELD_MISSING: Required fields are missing: [Name]"},
      {R"({"accounts": [{"Name": "A", "BillingAddress": {"zip": "1"}}]})",
       "salesforce.accounts[0].BillingAddress.zip: unknown member"},
      {R"({"accounts": [{"Id": "a0X5g000000AbCd", "Name": "A"}]})",
       "salesforce.accounts[0].Id: expected an Id of Account starting with 001"},
      {R"({"accounts": [{"Id": "0015g000000AbCd", "Name": "A"},
                        {"Id": "0015g000000AbCd", "Name": "B"}]})",
       "salesforce.accounts[1].Id: Id 0015g000000AbCdAAK is used twice"},
      {R"({"assets": [{"Name": "pc", "Compte__c": "0015g000000AbCd"}]})",
       "salesforce.assets[0]: INVALID_CROSS_REFERENCE_KEY"},
      {R"({"assetSchema": {"fields": [{"name": "X__c", "type": "number"}]}})",
       "salesforce.assetSchema.fields[0].type: expected one of text, datetime, boolean, lookup"},
  };
  for (const auto& c : cases) {
    // Only the error is examined, so the scenario half of the pair is left unused.
    auto [unused, error] = ScenarioFromJson(json::parse(c.section));
    // The test matches a substring, so any detail the message adds after the expected text does
    // not matter.
    EXPECT_THAT(error.text(), HasSubstr(c.error)) << c.section;
  }
}

// A custom assetSchema replaces the built-in one, including its key prefix. The account row shows
// that every schema field is rendered in schema order, booleans that were never given come out
// false, and BillingAddress keeps only the members it was given.
TEST(SalesforceScenarioTest, RecordsReadBackInTheirScenarioForm) {
  const json section = R"({
    "accounts": [{"Id": "0015g000000AbCdAAK", "Name": "Alpha", "Type": "Client",
                  "BillingAddress": {"street": "1 rue X", "city": "Paris"},
                  "Contrat_Cloud_Computing_actif__c": true}],
    "assetSchema": {"keyPrefix": "a1B", "fields": [
      {"name": "Key__c", "externalId": true, "length": 10},
      {"name": "Seen__c", "type": "datetime"},
      {"name": "Owner__c", "type": "lookup"}]},
    "assets": [{"Key__c": "7", "Name": "pc", "Seen__c": "2024-01-01T01:00:00+01:00",
                "Owner__c": "0015g000000AbCd"}]
  })"_json;
  auto [scenario, error] = ScenarioFromJson(section);
  ASSERT_FALSE(error) << error.text();
  const Table& accounts = scenario.store.accounts();
  EXPECT_EQ(RecordToJson(accounts, accounts.records()[0]).dump(),
            R"({"Id":"0015g000000AbCdAAK","Name":"Alpha","Type":"Client",)"
            R"("BillingAddress":{"street":"1 rue X","city":"Paris"},)"
            R"("Contrat_Infogerance_actif__c":false,"Contrat_Cloud_Computing_actif__c":true,)"
            R"("Contrat_Cybersecurite_actif__c":false,)"
            R"("Contrat_Internet_et_Telecom_actif__c":false,)"
            R"("Supervision_Appel_client_n_cessaire__c":false})");
  const Table& assets = scenario.store.assets();
  const json asset = RecordToJson(assets, assets.records()[0]);
  EXPECT_EQ(asset["Id"].get<std::string>().substr(0, 3), "a1B");
  // The offset is folded into UTC: 01:00 at +01:00 becomes 00:00, written with milliseconds and a
  // +0000 suffix.
  EXPECT_EQ(asset["Seen__c"], "2024-01-01T00:00:00.000+0000");
  // A 15-character lookup given in the scenario is stored and rendered in its 18-character form.
  EXPECT_EQ(asset["Owner__c"], "0015g000000AbCdAAK");
}

// ReadSection reports a syntax error as "<path>: parse error at line L, column C". A file without
// a "salesforce" member yields an empty section and no error.
TEST(SalesforceScenarioTest, MalformedFileIsReportedWithLineAndColumn) {
  const std::string path = ::testing::TempDir() + "salesforce_scenario_test.json";
  std::ofstream(path) << "{\n  \"salesforce\": {\n    \"batchSize\": 2,\n  }\n}\n";
  auto [unused, error] = ReadSection(path);
  EXPECT_THAT(error.text(), HasSubstr(path + ": parse error at line 4, column 3"));
  // A fresh ofstream truncates the file, so the second read sees only the new text.
  std::ofstream(path) << R"({"ninja": {}})";
  auto [section, absent] = ReadSection(path);
  EXPECT_FALSE(absent);
  EXPECT_EQ(section, json::object());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace sim::salesforce
