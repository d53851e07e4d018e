/*
 * Tests SObject::Upsert against a simulated org. The fixture logs a client in before each test,
 * and Asset() builds a record keyed by ExternalID__c = 512. Each test calls Upsert and then checks
 * three things: the returned pointer (the record on success, nullptr on failure), the lines
 * captured from the logger, and the org's journal of requests and its stored assets. Incomplete or
 * unencodable records fail before anything is sent. Answers forced with Answer() stand in for org
 * replies that the org would not give on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

#include "crmkit/force.h"
#include "simulated_org.h"

namespace crmkit {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Value = platform::json::Value;

// The upsert URL that Asset() leads to: the object type, then the field named by ExternalIDField,
// then that field's value.
constexpr char kAssetPath[] = "/services/data/v51.0/sobjects/Asset_RMM__c/ExternalID__c/512";

// std::regex_match succeeds only if the whole string matches, so a diagnostic with extra text
// before or after fails unless the pattern allows it.
MATCHER_P(FullyMatches, pattern, "matches " + pattern) {
  return std::regex_match(arg, std::regex(pattern));
}

// The basic logger's line for `text`: local date and time, the tag, then `text` (followed by
// anything when `whole` is false).
::testing::Matcher<std::string> Diagnostic(const std::string& text, bool whole = true) {
  // Backslash-escapes each regex metacharacter ($& is the matched character) so the text is
  // matched literally; for example "(max length=80)" becomes "\(max length=80\)".
  const std::string escaped =
      std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  // Captured lines keep their newline, so the pattern ends in "\n". With whole false, ".*" lets
  // the line go on past the given prefix, for example with a parser's own message.
  return FullyMatches(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[crmkit\] )" + escaped +
                      (whole ? "" : ".*") + "\n");
}

class UpsertTest : public testing::SimulatedOrg {
 protected:
  // The base SetUp runs first so the simulated org exists before LoggedIn() talks to it.
  void SetUp() override {
    SimulatedOrg::SetUp();
    client_ = LoggedIn();
  }

  // ExternalIDField names the key field that Upsert puts in the URL. Neither it nor the key field
  // appears in the request body, as the byte-order test shows.
  SObject Asset(std::string name = "PC-1") {
    SObject record = client_->SObject("Asset_RMM__c");
    record.Set("ExternalIDField", "ExternalID__c")
        .Set("ExternalID__c", "512")
        .Set("Name", std::move(name));
    return record;
  }

  std::shared_ptr<Client> client_;
};

// Each case breaks exactly one thing Upsert needs, on a fresh record, and expects the same single
// diagnostic.
TEST_F(UpsertTest, IncompleteRecordsAreRefusedWithoutARequest) {
  const struct {
    const char* name;
    std::function<void(SObject&)> spoil;
  } cases[] = {
      {"no type", [](SObject& r) { r.Set("attributes", Value::object()); }},
      {"no client", [](SObject& r) { r.Set("__client__", Value()); }},
      {"no external-id field", [](SObject& r) { r.Set("ExternalIDField", ""); }},
      {"external id not text", [](SObject& r) { r.Set("ExternalID__c", true); }},
      {"empty external id", [](SObject& r) { r.Set("ExternalID__c", ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SObject record = Asset();
    c.spoil(record);
    // The capture starts after the record was built and spoiled, so only Upsert's own lines are
    // checked.
    const testing::LogCapture capture;
    EXPECT_EQ(record.Upsert(), nullptr);
    EXPECT_THAT(capture.Lines(), ElementsAre(Diagnostic("required fields are missing")));
  }
  // Checked once after the loop: an empty journal proves that none of the five cases sent a
  // request.
  EXPECT_THAT(Journal(), IsEmpty());
}

// Id, CreatedDate and SystemModstamp are set here to show that they are left out of the body
// alongside the key fields.
TEST_F(UpsertTest, CreatesWithABodyOfWritableFieldsInByteOrder) {
  SObject record = Asset("A & B <x>");
  record.Set("domain__c", "corp")
      .Set("Hyperviseur__c", true)
      .Set("Id", "a0X000000000009AAA")
      .Set("CreatedDate", "2024-01-01T00:00:00Z")
      .Set("SystemModstamp", "2024-01-01T00:00:00Z");
  const testing::LogCapture capture;
  EXPECT_EQ(record.Upsert(), &record);
  EXPECT_THAT(capture.Lines(), IsEmpty());

  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  const sim::Request& sent = journal[0].request;
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.path, kAssetPath);
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body,
            R"({"Hyperviseur__c":true,"Name":"A \u0026 B \u003cx\u003e","domain__c":"corp"})");
  // 201 is the org's answer for a key it did not hold yet.
  EXPECT_EQ(journal[0].status, 201);

  const auto assets = sim_->Assets();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0]["Name"], "A & B <x>");
  EXPECT_EQ(assets[0]["ExternalID__c"], "512");
  // Upsert copies the id from the answer into the record, and it equals the one the org stored.
  EXPECT_EQ(record.StringField("Id"), assets[0]["Id"]);
}

TEST_F(UpsertTest, UpdateAnswersAreSuccesses) {
  SObject first = Asset("PC-1");
  // Creates key 512 so that the next upsert hits an existing record.
  ASSERT_NE(first.Upsert(), nullptr);

  // An existing key: 200 with created false and the same id.
  SObject second = Asset("PC-1 renamed");
  EXPECT_EQ(second.Upsert(), &second);
  EXPECT_EQ(second.StringField("Id"), first.StringField("Id"));
  ASSERT_EQ(sim_->Assets().size(), 1u);
  EXPECT_EQ(sim_->Assets()[0]["Name"], "PC-1 renamed");
  EXPECT_EQ(Journal().back().status, 200);

  // An empty answer leaves the record as it was.
  Answer("PATCH", kAssetPath, 204, "");
  SObject third = Asset("PC-1 again");
  const testing::LogCapture capture;
  EXPECT_EQ(third.Upsert(), &third);
  // With a 204 and an empty body there is nothing to read, so no Id is set and nothing is logged.
  EXPECT_FALSE(third.InterfaceField("Id").has_value());
  EXPECT_THAT(capture.Lines(), IsEmpty());
}

TEST_F(UpsertTest, FailuresAreLoggedAndGiveNoRecord) {
  const struct {
    const char* name;
    // Status and answer replace the org's reply; the "rejected field" case leaves the org to
    // answer 400 for the unknown column.
    int status;  // 0: the simulated org answers
    const char* answer;
    const char* field;  // an extra field to send, when set
    std::string line;
  } cases[] = {
      {"unsuccessful answer", 200, R"({"id":"a0X000000000001AAA","success":false,"errors":[]})",
       nullptr, "failed to parse response, request was unsuccessful"},
      {"unreadable answer", 201, "created", nullptr,
       "failed to parse response, failed to process response data, "},
      {"rejected field", 0, nullptr, "Bogus__c",
       "failed to process http request, [crmkit] Error. http code: 400 Error Message:  No such "
       "column 'Bogus__c' on sobject of type Asset_RMM__c Error Code: INVALID_FIELD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status != 0) Answer("PATCH", kAssetPath, c.status, c.answer);
    SObject record = Asset();
    if (c.field != nullptr) record.Set(c.field, "x");
    const testing::LogCapture capture;
    EXPECT_EQ(record.Upsert(), nullptr);
    // Prefix match, because each message may carry trailing detail from the failing step.
    EXPECT_THAT(capture.Lines(), ElementsAre(Diagnostic(c.line, false)));
    // A failed upsert must not leave an Id on the record, even when the answer carried one.
    EXPECT_FALSE(record.InterfaceField("Id").has_value());
  }
  // No case may leave an asset in the org.
  EXPECT_THAT(sim_->Assets(), IsEmpty());
}

TEST_F(UpsertTest, RejectedUpsertLogsTheSalesforceErrorText) {
  // 81 characters is one more than the max length of 80 that the org enforces on Name.
  SObject record = Asset(std::string(81, 'n'));
  const testing::LogCapture capture;
  EXPECT_EQ(record.Upsert(), nullptr);
  // The org's message, including its field label, is logged as received, inside the crmkit error
  // wrapper.
  EXPECT_THAT(capture.Lines(),
              ElementsAre(Diagnostic(
                  "failed to process http request, [crmkit] Error. http code: 400 Error "
                  "Message:  Nom de l'asset: data value too large: " +
                  std::string(81, 'n') + " (max length=80) Error Code: STRING_TOO_LONG")));
}

TEST_F(UpsertTest, UnencodableBodyIsLoggedAndNothingSent) {
  SObject record = Asset();
  // NaN has no JSON form, so encoding the body fails before any request is built.
  record.Set("Model__c", Value(std::nan("")));
  const testing::LogCapture capture;
  EXPECT_EQ(record.Upsert(), nullptr);
  EXPECT_THAT(capture.Lines(),
              ElementsAre(Diagnostic("failed to convert sobject to json, ", false)));
  EXPECT_THAT(Journal(), IsEmpty());
}

// The tooling switch inserts "/tooling" after the API version in the path. The org rejects that
// path, but the journal still shows where the request went.
TEST_F(UpsertTest, ToolingSwitchRoutesToToolingObjects) {
  client_->SetUseToolingAPI(true);
  SObject record = Asset();
  const testing::LogCapture capture;
  EXPECT_EQ(record.Upsert(), nullptr);  // the simulated org serves no tooling API
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_EQ(Journal()[0].request.path,
            "/services/data/v51.0/tooling/sobjects/Asset_RMM__c/ExternalID__c/512");
}

}  // namespace
}  // namespace crmkit
