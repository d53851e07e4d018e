/*
 * Tests CustomFields, a JSON map that can be absent, empty or filled. The tests cover its text
 * view of each value kind, replacement by Set, encoding in key byte order, and decoding of null
 * and of kinds it refuses.
 */
#include "rmmapi/custom_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"

namespace rmmapi {
namespace {

// Decode returns an error that is empty on success. A failure is reported together with the input,
// and the fields are returned in whatever state they reached.
CustomFields decoded(std::string_view json) {
  CustomFields fields;
  EXPECT_FALSE(platform::json::Decode(json, fields)) << json;
  return fields;
}

TEST(CustomFields, StringFieldGivesATextViewOfEachKind) {
  const CustomFields fields = decoded(R"({
    "text": "  Acme & Co ", "empty": "", "answer": 42, "big": 1234567, "half": 0.5,
    "tiny": 0.00001, "negative": -3, "yes": true, "no": false, "none": null,
    "list": ["a", 1], "object": {"k": true, "n": 2.5}})");
  struct Case {
    const char* name;
    const char* text;
  };
  // Numbers take the double text form even when whole, so 1234567 reads 1.234567e+06. Null, a
  // missing key and an absent map all give an empty string, and lists and objects come back as
  // compact JSON.
  const Case cases[] = {
      {"text", "  Acme & Co "},
      {"empty", ""},
      {"answer", "42"},
      {"big", "1.234567e+06"},
      {"half", "0.5"},
      {"tiny", "1e-05"},
      {"negative", "-3"},
      {"yes", "true"},
      {"no", "false"},
      {"none", ""},
      {"missing", ""},
      {"list", R"(["a",1])"},
      {"object", R"({"k":true,"n":2.5})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields.StringField(c.name), c.text) << c.name;
  }
  EXPECT_EQ(CustomFields().StringField("text"), "") << "absent map";
}

TEST(CustomFields, SetReplacesAndKeepsTheKindGiven) {
  CustomFields fields;
  fields.Set("seats", 3);
  fields.Set("seats", 4);
  fields.Set("ratio", 0.25);
  fields.Set("flag", false);
  EXPECT_TRUE(fields.present());
  EXPECT_EQ(fields.entries()->size(), 3u);
  EXPECT_EQ(fields.StringField("seats"), "4");
  EXPECT_EQ(fields.StringField("ratio"), "0.25");
  EXPECT_EQ(fields.StringField("flag"), "false");
}

TEST(CustomFields, EncodesEveryEntryInByteOrder) {
  CustomFields fields = CustomFields::Empty();
  fields.Set("salesforce", "A1 <x>");
  fields.Set("contratTelecom", false);
  fields.Set("Zeta", nullptr);
  fields.Set("count", 2.5);
  EXPECT_EQ(platform::json::Encode(fields).value,
            R"({"Zeta":null,"contratTelecom":false,"count":2.5,"salesforce":"A1 \u003cx\u003e"})");
  EXPECT_EQ(platform::json::Encode(CustomFields()).value, "null");
  EXPECT_EQ(platform::json::Encode(CustomFields::Empty()).value, "{}");
}

TEST(CustomFields, DecodingNullMakesItAbsentAndOtherKindsAreRefused) {
  CustomFields fields = decoded(R"({"a": 1})");
  ASSERT_FALSE(platform::json::Decode("null", fields));
  EXPECT_FALSE(fields.present());

  CustomFields kept = decoded(R"({"a": 1})");
  // An array is refused with an error, and the earlier contents stay untouched.
  EXPECT_TRUE(platform::json::Decode(R"(["a"])", kept));
  EXPECT_EQ(kept, decoded(R"({"a": 1})"));
}

}  // namespace
}  // namespace rmmapi
