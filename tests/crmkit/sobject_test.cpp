/*
 * Tests SObject, the loosely typed record the client reads and writes, together with QueryResult
 * decoding. Fields are set through chained Set calls and read back through StringField,
 * InterfaceField and AttributesField. The tests pin which stored values count as text and how
 * attributes are read from either a typed SObjectAttributes or a decoded JSON map. They also pin
 * how copies for writing leave fields out, and how a write answer stores the new Id.
 */
#include "crmkit/sobject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crmkit/force.h"

namespace crmkit {
namespace {

using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using Value = platform::json::Value;

// StringField returns text only when the stored value is a JSON string; any other kind, or an
// absent name, reads as empty. InterfaceField tells an absent name (no value) apart from a stored
// null.
TEST(SObjectTest, StringFieldReadsOnlyText) {
  SObject record;
  record.Set("Text", "abc")
      .Set("Number", 1.5)
      .Set("Flag", true)
      .Set("Null", Value())
      .Set("Map", Value::object({{"a", "b"}}))
      .Set("Typed", SObjectAttributes{"Account", "/u"});
  EXPECT_EQ(record.StringField("Text"), "abc");
  for (const char* name : {"Number", "Flag", "Null", "Map", "Typed", "Absent"}) {
    EXPECT_EQ(record.StringField(name), "") << name;
  }
  EXPECT_FALSE(record.InterfaceField("Absent").has_value());
  const auto null = record.InterfaceField("Null");
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(std::get<Value>(*null).is_null());

  // Set replaces an existing value whatever its kind.
  record.Set("Text", 7.0);
  EXPECT_EQ(std::get<Value>(*record.InterfaceField("Text")), Value(7.0));
  EXPECT_FALSE(record.InterfaceField("text").has_value());  // names are compared exactly
}

// Map entries that are missing or not text read as empty. An attributes value that is neither
// typed nor an object gives no attributes at all, and Type() then falls back to empty text.
TEST(SObjectTest, AttributesComeFromTypedValueOrDecodedMap) {
  const struct {
    const char* name;
    std::optional<FieldValue> attributes;
    std::optional<SObjectAttributes> expected;
  } cases[] = {
      {"typed", SObjectAttributes{"Account", "/a"}, SObjectAttributes{"Account", "/a"}},
      {"decoded map", Value::object({{"type", "Account"}, {"url", "/a"}}),
       SObjectAttributes{"Account", "/a"}},
      {"map without url", Value::object({{"type", "Account"}}), SObjectAttributes{"Account", ""}},
      {"map with non-text entries", Value::object({{"type", 3.0}, {"url", nullptr}}),
       SObjectAttributes{"", ""}},
      {"text", Value("Account"), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SObject record;
    if (c.attributes) record.Set("attributes", *c.attributes);
    const auto got = record.AttributesField();
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->Type, c.expected->Type);
      EXPECT_EQ(got->URL, c.expected->URL);
    }
    EXPECT_EQ(record.Type(), c.expected ? c.expected->Type : "");
  }
}

// On a typed value, setType changes only Type. On a decoded map, it replaces the map with a typed
// value holding just the new type, so the URL is lost.
TEST(SObjectTest, SetTypeKeepsATypedURLAndReplacesADecodedMap) {
  SObject typed;
  typed.Set("attributes", SObjectAttributes{"Old", "/keep"});
  typed.setType("New");
  EXPECT_EQ(typed.AttributesField()->URL, "/keep");
  EXPECT_EQ(typed.Type(), "New");

  SObject decoded;
  decoded.Set("attributes", Value::object({{"type", "Account"}, {"url", "/drop"}}));
  decoded.setType("Asset_RMM__c");
  const auto attributes = decoded.InterfaceField("attributes");
  ASSERT_TRUE(std::holds_alternative<SObjectAttributes>(*attributes));
  EXPECT_EQ(std::get<SObjectAttributes>(*attributes).Type, "Asset_RMM__c");
  EXPECT_EQ(std::get<SObjectAttributes>(*attributes).URL, "");
}

// A bare record from the client already holds one field. Replacing __client__ with text makes
// client() return null, so the binding lives in that field.
TEST(SObjectTest, RecordsFromTheClientAreBoundToIt) {
  const auto client = NewClient("https://login.example.com", "id", "51.0");
  const SObject bare = client->SObject();
  EXPECT_EQ(bare.client(), client);
  EXPECT_EQ(bare.Fields().size(), 1u);
  EXPECT_EQ(bare.Type(), "");

  SObject typed = client->SObject("Asset_RMM__c");
  EXPECT_EQ(typed.Type(), "Asset_RMM__c");
  typed.Set("__client__", "not a client");
  EXPECT_EQ(typed.client(), nullptr);
}

// makeCopy leaves out the client binding, the attributes, the ExternalIDField entry and the field
// it names, Id, and the listed system fields. Names match exactly, so the lower-case externalid__c
// stays.
TEST(SObjectTest, CopyLeavesOutBookkeepingExternalIdAndReadOnlyFields) {
  const auto client = NewClient("https://login.example.com", "id", "51.0");
  SObject record = client->SObject("Asset_RMM__c");
  record.Set("ExternalIDField", "ExternalID__c")
      .Set("ExternalID__c", "512")
      .Set("Id", "a0X000000000001AAA")
      .Set("Name", "PC-1")
      .Set("Hyperviseur__c", false)
      .Set("externalid__c", "kept: names are exact");
  for (const char* name :
       {"LastModifiedDate", "LastReferencedDate", "IsClosed", "ContactPhone", "CreatedById",
        "CaseNumber", "ContactFax", "ContactMobile", "IsDeleted", "LastViewedDate",
        "SystemModstamp", "CreatedDate", "ContactEmail", "ClosedDate", "LastModifiedById"}) {
    record.Set(name, "2024-01-01T00:00:00Z");
  }
  std::vector<std::string> names;
  // The copy comes out in byte order of the names, so upper-case names come before externalid__c.
  // The record itself keeps its external id, as the checks after the copy show.
  for (const auto& [name, value] : record.makeCopy()) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("Hyperviseur__c", "Name", "externalid__c"));
  EXPECT_EQ(record.ExternalIDFieldName(), "ExternalID__c");
  EXPECT_EQ(record.ExternalID(), "512");
}

// Only an answer with success true and a non-empty id stores the Id. A well-formed answer that is
// not a success gives "request was unsuccessful", and one that cannot be decoded, including
// success given as text, gives the processing prefix.
TEST(SObjectTest, ResponseDataStoresTheIdOfASuccess) {
  const struct {
    const char* answer;
    const char* error;  // prefix; empty for success
  } cases[] = {
      {R"({"id":"a0X000000000001AAA","success":true,"errors":[],"created":true})", ""},
      {R"({"id":"a0X000000000001AAA","success":false})", "request was unsuccessful"},
      {R"({"id":"","success":true})", "request was unsuccessful"},
      {R"({})", "request was unsuccessful"},
      {R"({"id":"a0X","success":"yes"})", "failed to process response data, "},
      {"<html>", "failed to process response data, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    SObject record;
    const platform::Error err = record.setIDFromResponseData(c.answer);
    // An empty expected prefix marks the success rows; every other row must leave Id unset.
    if (*c.error == '\0') {
      EXPECT_FALSE(err) << err.text();
      EXPECT_EQ(record.StringField("Id"), "a0X000000000001AAA");
    } else {
      EXPECT_THAT(err.text(), StartsWith(c.error));
      EXPECT_FALSE(record.InterfaceField("Id").has_value());
    }
  }
}

// Decoded records keep numbers as floating-point JSON values and nested objects as maps, and a
// null record becomes an empty SObject.
TEST(QueryResultTest, DecodesRecordsAsLooselyTypedMaps) {
  QueryResult page;
  const platform::Error err = platform::json::Decode(
      R"({"totalSize":2,"done":false,"nextRecordsUrl":"/services/data/v51.0/query/01g-2",)"
      R"("records":[{"attributes":{"type":"Account"},"Count":5,"Address":{"city":null}},null]})",
      page);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(page.TotalSize, 2);
  EXPECT_FALSE(page.Done);
  EXPECT_EQ(page.NextRecordsURL, "/services/data/v51.0/query/01g-2");
  ASSERT_EQ(page.Records.size(), 2u);
  const SObject& first = page.Records[0];
  EXPECT_EQ(first.Type(), "Account");
  EXPECT_TRUE(std::get<Value>(*first.InterfaceField("Count")).is_number_float());
  EXPECT_TRUE(std::get<Value>(*first.InterfaceField("Address"))["city"].is_null());
  EXPECT_TRUE(page.Records[1].Fields().empty());

  QueryResult bad;
  // A record that is text rather than an object fails the whole decode.
  EXPECT_TRUE(platform::json::Decode(R"({"records":["text"]})", bad));
}

}  // namespace
}  // namespace crmkit
