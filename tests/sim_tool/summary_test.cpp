#include "sim/tool/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sim::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

ninja::Organization Organization(std::int64_t id, std::string name,
                                 std::vector<ninja::Location> locations = {}) {
  ninja::Organization out;
  out.id = id;
  out.name = std::move(name);
  out.locations = std::move(locations);
  return out;
}

ninja::Location Location(std::int64_t id, std::string name) {
  ninja::Location out;
  out.id = id;
  out.name = std::move(name);
  return out;
}

JournalEntry Entry(std::string method, std::string path, int status, std::string body = "",
                   std::string query = "") {
  JournalEntry entry;
  entry.request.method = std::move(method);
  entry.request.path = std::move(path);
  entry.request.query = std::move(query);
  entry.request.body = std::move(body);
  entry.status = status;
  return entry;
}

JournalEntry Upsert(const std::string& key, int status) {
  return Entry("PATCH", "/services/data/v51.0/sobjects/Asset_RMM__c/ExternalID__c/" + key, status,
               R"({"Name":"x"})");
}

nlohmann::ordered_json Asset(const char* id, const char* key, const char* name,
                             const char* os = "Windows 11 Professionnel") {
  return {{"Id", id}, {"Name", name}, {"OSName__c", os}, {"ExternalID__c", key}};
}

// One run of the job over a small state: every kind of change once, plus failures.
class SummariseTest : public ::testing::Test {
 protected:
  SummariseTest() {
    before_.ninja.organizations = {Organization(6, "Modèle client", {Location(60, "Siège")}),
                                   Organization(41, "Boulangerie", {Location(77, "Principal")}),
                                   Organization(42, "Dupont"), Organization(45, "Garage")};
    after_.ninja = before_.ninja;
    after_.ninja.organizations[1].name = "Boulangerie Martin";
    after_.ninja.organizations[1].locations[0].name = "Boutique";
    after_.ninja.organizations[3].custom_fields["suppressionEnAttente"] = true;
    after_.ninja.organizations.push_back(
        Organization(51, "Pharmacie du Marché", {Location(101, "Principal")}));
    journals_.ninja = {
        Entry("GET", "/v2/organizations-detailed", 200),
        Entry("POST", "/v2/organizations", 200, R"({"name":"Pharmacie du Marché"})",
              "templateOrganizationId=6"),
        Entry("PATCH", "/v2/organization/51/custom-fields", 204, R"({"salesforce":"001"})"),
        Entry("PATCH", "/v2/organization/51/locations/101", 200, R"({"name":"Principal"})"),
        Entry("PATCH", "/v2/organization/41", 204, R"({"name":"Boulangerie Martin"})"),
        Entry("PATCH", "/v2/organization/41/custom-fields", 204, R"({"salesforce":"002"})"),
        Entry("PATCH", "/v2/organization/41/locations/77", 200, R"({"name":"Boutique"})"),
        Entry("PATCH", "/v2/organization/42", 204, R"({"name":"Dupont"})"),
        Entry("PATCH", "/v2/organization/45/custom-fields", 204,
              R"({"suppressionEnAttente":true})"),
        Entry("PATCH", "/v2/organization/43", 404, R"({"name":"Gone"})"),
    };
    before_.assets = {Asset("a0X000000000001AAA", "512", "PC-01", "Windows 10 Professionnel"),
                      Asset("a0X000000000002AAA", "513", "PC-02")};
    after_.assets = {Asset("a0X000000000001AAA", "512", "PC-01"),
                     Asset("a0X000000000002AAA", "513", "PC-02"),
                     Asset("a0X000000000003AAA", "514", "MAC-01")};
    journals_.salesforce = {
        Entry("POST", "/services/Soap/u/51.0", 200),
        Upsert("512", 200),
        Upsert("513", 200),
        Upsert("514", 201),
        Upsert("515", 400),
        Entry("GET", "/services/data/v51.0/query", 0),
    };
  }

  Snapshot before_;
  Snapshot after_;
  Journals journals_;
};

TEST_F(SummariseTest, SortsTheWritesOfARunByWhatTheyDid) {
  const Summary summary = Summarise(before_, after_, journals_);

  EXPECT_EQ(summary.ninja.requests, 10u);
  EXPECT_EQ(summary.ninja.failed, 1u);
  EXPECT_THAT(summary.organizations_created, ElementsAre("Pharmacie du Marché (51)"));
  EXPECT_THAT(
      summary.organizations_updated,
      ElementsAre(
          AllOf(Field(&Written::label, "Boulangerie Martin (41)"), Field(&Written::changed, true)),
          AllOf(Field(&Written::label, "Dupont (42)"), Field(&Written::changed, false))));
  EXPECT_THAT(
      summary.organizations_flagged,
      ElementsAre(AllOf(Field(&Written::label, "Garage (45)"), Field(&Written::changed, true))));
  // A new organisation's location started as the template's.
  EXPECT_THAT(summary.locations_renamed, ElementsAre("Pharmacie du Marché: Siège → Principal",
                                                     "Boulangerie Martin: Principal → Boutique"));

  EXPECT_EQ(summary.salesforce.requests, 6u);
  EXPECT_EQ(summary.salesforce.failed, 2u);
  EXPECT_THAT(summary.assets_created, ElementsAre("MAC-01 (514)"));
  EXPECT_THAT(
      summary.assets_updated,
      ElementsAre(AllOf(Field(&Written::label, "PC-01 (512)"), Field(&Written::changed, true)),
                  AllOf(Field(&Written::label, "PC-02 (513)"), Field(&Written::changed, false))));
  EXPECT_THAT(summary.assets_refused, ElementsAre("515 (400)"));
}

TEST_F(SummariseTest, ListsARecordOnceHoweverOftenItWasWritten) {
  journals_.ninja.push_back(journals_.ninja[4]);
  journals_.salesforce.push_back(Upsert("512", 200));
  const Summary summary = Summarise(before_, after_, journals_);
  EXPECT_EQ(summary.organizations_updated.size(), 2u);
  EXPECT_EQ(summary.assets_updated.size(), 2u);
}

TEST_F(SummariseTest, ReflaggingAnOrganisationChangesNothing) {
  before_.ninja.organizations[3].custom_fields["suppressionEnAttente"] = true;
  const Summary summary = Summarise(before_, after_, journals_);
  ASSERT_EQ(summary.organizations_flagged.size(), 1u);
  EXPECT_FALSE(summary.organizations_flagged[0].changed);
  EXPECT_THAT(FormatSummary(summary, "t"),
              HasSubstr("  organisations flagged    1  all already flagged\n"));
}

TEST_F(SummariseTest, WithoutAJournalReportsNothing) {
  const Summary summary = Summarise(before_, before_, {});
  EXPECT_THAT(summary.organizations_created, IsEmpty());
  EXPECT_THAT(summary.organizations_updated, IsEmpty());
  EXPECT_THAT(summary.assets_created, IsEmpty());
  EXPECT_EQ(summary.ninja.requests + summary.salesforce.requests, 0u);
}

TEST_F(SummariseTest, FormatsOneLinePerKindOfChange) {
  EXPECT_EQ(FormatSummary(Summarise(before_, after_, journals_), "── Run 1 of 1"),
            "── Run 1 of 1\n"
            "NinjaRMM: 10 requests, 1 failed or dropped\n"
            "  organisations created    1  Pharmacie du Marché (51)\n"
            "  organisations updated    2  Boulangerie Martin (41); 1 unchanged\n"
            "  organisations flagged    1  Garage (45)\n"
            "  locations renamed        2  Pharmacie du Marché: Siège → Principal,\n"
            "                              Boulangerie Martin: Principal → Boutique\n"
            "Salesforce: 6 requests, 2 failed or dropped\n"
            "  assets created           1  MAC-01 (514)\n"
            "  assets updated           2  PC-01 (512); 1 unchanged\n"
            "  assets refused           1  515 (400)\n");
}

TEST(FormatSummaryTest, SaysWhenNothingChangedAndWrapsLongListsAtOneHundredColumns) {
  Summary summary;
  for (int i = 0; i < 40; ++i) {
    summary.assets_created.push_back("PC-ACCUEIL-" + std::to_string(i) + " (" +
                                     std::to_string(500 + i) + ")");
    summary.assets_updated.push_back({"SRV-" + std::to_string(i), false});
  }
  const std::string text = FormatSummary(summary, "title");
  EXPECT_THAT(text, HasSubstr("  assets updated          40  all unchanged\n"));
  EXPECT_THAT(text, HasSubstr("  organisations updated    0\n"));
  std::istringstream lines(text);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 100u) << line;
  }
  EXPECT_GT(count, 10u);
  for (const std::string& label : summary.assets_created) EXPECT_THAT(text, HasSubstr(label));
}

}  // namespace
}  // namespace sim::tool
