/*
 * Checks the Salesforce simulator's value rules. NormaliseDateTime turns a date-time with an
 * optional zone offset into UTC text with milliseconds and a +0000 suffix, or into nullopt when it
 * cannot read it. StoredValue turns a JSON value given for a Field into what the record keeps, or
 * into an ApiError. Each table pairs an input with either the stored result or the refusal code,
 * and every refusal is expected to carry status 400. A last test checks a refusal's text and field
 * list for a text that is too long.
 */
#include "sim/salesforce/values.h"

#include <gtest/gtest.h>

#include "sim/salesforce/api_error.h"

namespace sim::salesforce {
namespace {

// Rows trace the conversion. 00:30:00.25+0200 on 2 April loses two hours and crosses midnight,
// giving 22:30:00.250 on 1 April. 23:30-01:00 on 31 December gains an hour and rolls into the next
// year. A value with no zone, as in the 2024-02-29 row, is kept as UTC unchanged.
TEST(SalesforceValuesTest, DateTimesAreReadInTheirZoneAndKeptInUtc) {
  const struct {
    const char* given;
    // nullopt marks input that must be refused. The rows show that each of these fails: a space
    // instead of T, missing seconds, a dot with no digits, a one-digit offset hour, and 29
    // February in a non-leap year.
    std::optional<std::string> stored;
  } cases[] = {
      {"2024-04-02T13:01:46Z", "2024-04-02T13:01:46.000+0000"},
      {"2024-04-02T13:01:46+01:00", "2024-04-02T12:01:46.000+0000"},
      {"2024-04-02T00:30:00.25+0200", "2024-04-01T22:30:00.250+0000"},
      {"2023-12-31T23:30:00-01:00", "2024-01-01T00:30:00.000+0000"},
      {"2024-02-29T10:00:00", "2024-02-29T10:00:00.000+0000"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000+0000"},
      {"2023-02-29T10:00:00Z", std::nullopt},  // no such day
      {"2024-04-02 13:01:46Z", std::nullopt},
      {"2024-04-02T13:01Z", std::nullopt},
      {"2024-04-02T13:01:46.Z", std::nullopt},
      {"2024-04-02T13:01:46+1:00", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    // Streaming the input makes a failing row name itself.
    EXPECT_EQ(NormaliseDateTime(c.given), c.stored) << c.given;
  }
}

TEST(SalesforceValuesTest, StoredValuesFollowTheFieldType) {
  Field text;
  text.name = "Serial__c";
  text.label = "Numéro de série";
  text.length = 4;
  // The copies keep the text field's name and length and change only type and label, so each row's
  // outcome comes from the type.
  Field checkbox = text;
  checkbox.type = FieldType::kBoolean;
  Field when = text;
  when.type = FieldType::kDateTime;
  when.label = "Dernier rapport";
  Field lookup = text;
  lookup.type = FieldType::kLookup;
  lookup.label = "Compte";

  using nlohmann::json;
  const struct {
    // This is a reference to the local fields above, so the table must not outlive them.
    const Field& field;
    json given;
    json stored;       // when accepted
    const char* code;  // when refused
  } cases[] = {
      {text, "abcd", "abcd", nullptr},
      {text, "éèàç", "éèàç", nullptr},  // length counts characters, not bytes
      {text, "", nullptr, nullptr},     // empty text is no value
      {text, 12, "12", nullptr},
      {text, "abcde", nullptr, "STRING_TOO_LONG"},
      {text, json::object(), nullptr, "JSON_PARSER_ERROR"},
      {checkbox, nullptr, false, nullptr},
      {checkbox, "TRUE", true, nullptr},
      {checkbox, "yes", nullptr, "JSON_PARSER_ERROR"},
      {when, "1700-01-01T00:00:00Z", "1700-01-01T00:00:00.000+0000", nullptr},
      {when, "4000-12-31T23:59:59Z", "4000-12-31T23:59:59.000+0000", nullptr},
      {when, "1699-12-31T23:59:59Z", nullptr, "FIELD_INTEGRITY_EXCEPTION"},
      {when, "4001-01-01T00:00:00+01:00", "4000-12-31T23:00:00.000+0000", nullptr},
      {when, "0001-01-01T00:00:00Z", nullptr, "FIELD_INTEGRITY_EXCEPTION"},
      {when, "2024-13-01T00:00:00Z", nullptr, "JSON_PARSER_ERROR"},
      {lookup, "0012p00002MLt0V", "0012p00002MLt0VAAT", nullptr},
      {lookup, "a0X5g000000XyZ1", nullptr, "FIELD_INTEGRITY_EXCEPTION"},
      {lookup, "not-an-id", nullptr, "MALFORMED_ID"},
  };
  // Text stores a number as its decimal text (12 becomes "12") and an empty string as null, while
  // a checkbox stores null as false. Dates are range-checked after conversion to UTC, so
  // 4001-01-01T00:00+01:00 (4000-12-31T23:00 UTC) is kept. A date that can be read but falls
  // outside 1700–4000 gives FIELD_INTEGRITY_EXCEPTION; one that cannot be read gives
  // JSON_PARSER_ERROR.
  for (const auto& c : cases) {
    // The third argument is "001". The accepted 15-character lookup id starts with it and comes
    // back in 18-character form, while a well-formed id that starts otherwise is refused.
    auto [stored, error] = StoredValue(c.field, c.given, "001");
    if (c.code == nullptr) {
      EXPECT_FALSE(error) << c.given << ": " << error.text();
      EXPECT_EQ(stored, c.stored) << c.given;
    } else {
      // As<ApiError> yields null for an error of another kind, and ASSERT_NE then returns from the
      // test before the pointer is used.
      const auto* api = error.As<ApiError>();
      ASSERT_NE(api, nullptr) << c.given;
      EXPECT_EQ(api->code, c.code) << c.given;
      EXPECT_EQ(api->status, 400);
    }
  }
}

TEST(SalesforceValuesTest, RefusalsNameTheFieldAsTheServiceDoes) {
  Field text;
  text.name = "Model__c";
  text.label = "Modèle";
  text.length = 3;
  // The third argument is empty here, and the text refusal still comes out complete.
  auto [unused, error] = StoredValue(text, "ABCD", "");
  const auto* api = error.As<ApiError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->message, "Modèle: data value too large: ABCD (max length=3)");
  // The message uses the label and quotes the given value and the limit, while fields lists the
  // API name.
  EXPECT_EQ(api->fields, std::vector<std::string>{"Model__c"});
}

}  // namespace
}  // namespace sim::salesforce
