/*
 * Tests the JSON decoder and encoder against small fixture records that describe their members
 * through a static jsonFields tuple of Field entries, some flagged kOmitEmpty. Decode reads a
 * record from text and DecodeValue reads one from an already parsed Value. When a member has the
 * wrong type, the first such error is reported with a quoted field path and the remaining members
 * are still decoded. Encode, EncodeValue and ParseValue cover the opposite direction and loosely
 * typed values. Stamp shows the hook protocol: free DecodeJson, EncodeJson and IsEmptyJson
 * functions beside the type, whose DecodeStatus picks success, a recorded mismatch or a stop that
 * ends the whole decode.
 */
#include "platform/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using platform::Error;
using platform::json::DecodeStatus;
using platform::json::Field;
using platform::json::kOmitEmpty;
using platform::json::Value;

// Smallest record: two fields, with defaulted equality so tests can compare whole values.
struct Inner {
  int64_t ID = 0;
  std::string Name;
  // The tuple order is the order Encode writes members in; input keys are matched against these
  // names as the case tests below show.
  static auto jsonFields() {
    return std::tuple{Field{"id", &Inner::ID}, Field{"name", &Inner::Name}};
  }
  bool operator==(const Inner&) const = default;
};

// A hook type in the manner of an instant sent as seconds: null resets it, a boolean is a
// mismatch, anything else but a number stops the decode.
struct Stamp {
  double seconds = 0;
  bool operator==(const Stamp&) const = default;
};
// Used for Stamp members. A null reaches this hook rather than being skipped, which is why When is
// zeroed in the null test while plain scalars keep their value.
DecodeStatus DecodeJson(const Value& v, Stamp& out) {
  if (v.is_null()) {
    out = Stamp{};
  } else if (v.is_number()) {
    out.seconds = v.get<double>();
  } else if (v.is_boolean()) {
    // Mismatch lets the decoder record the error, leave the target unchanged and go on with later
    // members. Stop makes Decode return at once with this text after the field path.
    return DecodeStatus::Mismatch(Error::New("a stamp is not a boolean"));
  } else {
    return DecodeStatus::Stop(Error::New("a stamp must be a number"));
  }
  return DecodeStatus::Ok();
}
// Appends seconds in the same number form as plain doubles, which is how 1700000000.5 survives the
// round-trip tests.
Error EncodeJson(const Stamp& in, std::string& out) {
  return platform::json::AppendNumber(out, in.seconds);
}
// Consulted for kOmitEmpty members: Sparse{}.When is dropped from the output, while When.seconds =
// 2 is written.
bool IsEmptyJson(const Stamp& in) {
  return in.seconds == 0;
}

// One field of each supported kind, none marked omit-empty, so every member is written even when
// it holds its default. Small is int32_t to exercise the narrower range check.
struct Outer {
  int64_t ID = 0;
  std::string Name;
  bool Active = false;
  double Ratio = 0;
  int32_t Small = 0;
  Inner Child;
  // Optional containers separate absent (encoded as null, reset by a null input) from present but
  // empty.
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::map<std::string, Inner>> Children;
  // Loosely typed; the tests show its numbers always come back as doubles.
  Value Extra;
  Stamp When;
  std::optional<std::map<std::string, Value>> Fields;

  static auto jsonFields() {
    return std::tuple{Field{"id", &Outer::ID},         Field{"name", &Outer::Name},
                      Field{"active", &Outer::Active}, Field{"ratio", &Outer::Ratio},
                      Field{"small", &Outer::Small},   Field{"child", &Outer::Child},
                      Field{"tags", &Outer::Tags},     Field{"children", &Outer::Children},
                      Field{"extra", &Outer::Extra},   Field{"when", &Outer::When},
                      Field{"fields", &Outer::Fields}};
  }
};

// The same kinds of fields, all marked omit-empty.
struct Sparse {
  int64_t ID = 0;
  std::string Name;
  bool Active = false;
  double Ratio = 0;
  // Child has no emptiness rule of its own here, so Encode(Sparse{}) still writes it as
  // {"id":0,"name":""}.
  Inner Child;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::map<std::string, Value>> Fields;
  // Only a null Extra counts as empty: 0.0 and an empty object are both written.
  Value Extra;
  Stamp When;

  static auto jsonFields() {
    return std::tuple{
        Field{"id", &Sparse::ID, kOmitEmpty},         Field{"name", &Sparse::Name, kOmitEmpty},
        Field{"active", &Sparse::Active, kOmitEmpty}, Field{"ratio", &Sparse::Ratio, kOmitEmpty},
        Field{"child", &Sparse::Child, kOmitEmpty},   Field{"tags", &Sparse::Tags, kOmitEmpty},
        Field{"fields", &Sparse::Fields, kOmitEmpty}, Field{"extra", &Sparse::Extra, kOmitEmpty},
        Field{"when", &Sparse::When, kOmitEmpty}};
  }
};

// Two fields whose names differ only in case.
struct Twins {
  // Lets the tests show that an exact-case match is tried before the case-insensitive fallback.
  int64_t Lower = 0;
  int64_t Upper = 0;
  static auto jsonFields() {
    return std::tuple{Field{"key", &Twins::Lower}, Field{"Key", &Twins::Upper}};
  }
};

// A record extending another, listing the base's members.
struct Derived : Inner {
  // The field pointers name base members through Derived, so Decode and Encode treat them like its
  // own members.
  bool Flag = false;
  static auto jsonFields() {
    return std::tuple{Field{"id", &Derived::ID}, Field{"name", &Derived::Name},
                      Field{"flag", &Derived::Flag}};
  }
};

}  // namespace fixture

namespace platform::json {
namespace {

using fixture::Inner;
using fixture::Outer;
using fixture::Sparse;
using fixture::Stamp;
using ::testing::HasSubstr;

TEST(JsonDecode, MatchesNamesExactlyThenIgnoringCase) {
  struct Case {
    std::string body;
    int64_t lower;
    int64_t upper;
  };
  // Trace of the fourth case: "kEy" has no exact match and falls back to the first field equal
  // ignoring case, "key", giving Lower 4. "Key" matches Upper exactly, giving 5.
  const Case cases[] = {
      {R"({"key":1})", 1, 0},
      {R"({"Key":2})", 0, 2},
      {R"({"KEY":3})", 3, 0},  // no exact match: the first field equal ignoring case
      {R"({"kEy":4,"Key":5})", 4, 5},
      {R"({"key":6,"KEY":7})", 7, 0},  // both land on "key"; the later member wins
  };
  for (const Case& c : cases) {
    fixture::Twins twins;
    EXPECT_TRUE(Decode(c.body, twins).ok()) << c.body;
    EXPECT_EQ(twins.Lower, c.lower) << c.body;
    EXPECT_EQ(twins.Upper, c.upper) << c.body;
  }
}

TEST(JsonDecode, FillsEveryKindOfFieldAndKeepsMissingOnes) {
  Outer out;
  out.Small = 9;
  const Error e = Decode(
      R"({"ID":7,"name":"Zoé \u0026 co","active":true,"ratio":0.25,"unknown":{"x":[1]},
          "child":{"id":3,"name":"c"},"tags":["a","b"],"children":{"k":{"id":4}},
          "extra":{"n":12,"l":[1,"s",null,false]},"when":1700000000.5,
          "fields":{"salesforce":"001","count":42,"none":null}})",
      out);
  ASSERT_TRUE(e.ok()) << e.text();
  EXPECT_EQ(out.ID, 7);
  EXPECT_EQ(out.Name, "Zoé & co");
  EXPECT_TRUE(out.Active);
  EXPECT_EQ(out.Ratio, 0.25);
  EXPECT_EQ(out.Small, 9);
  EXPECT_EQ(out.Child, (Inner{3, "c"}));
  EXPECT_EQ(out.Tags, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(out.Children.has_value());
  EXPECT_EQ(out.Children->at("k"), (Inner{4, ""}));
  EXPECT_EQ(out.When.seconds, 1700000000.5);
  // Loosely typed values hold numbers as doubles only.
  EXPECT_TRUE(out.Extra["n"].is_number_float());
  EXPECT_EQ(out.Extra["n"].get<double>(), 12.0);
  EXPECT_TRUE(out.Extra["l"][0].is_number_float());
  ASSERT_TRUE(out.Fields.has_value());
  // Typed map values follow the same rule: 42 becomes a double, and null stays as a null Value
  // instead of removing the key.
  EXPECT_TRUE(out.Fields->at("count").is_number_float());
  EXPECT_TRUE(out.Fields->at("none").is_null());
  EXPECT_EQ(out.Fields->at("salesforce"), "001");
}

TEST(JsonDecode, NullEmptiesContainersAndValuesOnlyAndReachesHooks) {
  Outer out;
  out.ID = 1;
  out.Name = "n";
  out.Active = true;
  out.Ratio = 2;
  out.Child = {5, "c"};
  out.Tags = std::vector<std::string>{"t"};
  out.Children = std::map<std::string, Inner>{{"k", {}}};
  out.Extra = "x";
  out.When.seconds = 3;
  out.Fields = std::map<std::string, Value>{{"f", true}};

  const Error e = Decode(
      R"({"id":null,"name":null,"active":null,"ratio":null,"small":null,"child":null,
          "tags":null,"children":null,"extra":null,"when":null,"fields":null})",
      out);
  ASSERT_TRUE(e.ok()) << e.text();
  // Scalars and the nested record ignore null and keep their earlier values. Optionals are reset,
  // Extra becomes null, and the Stamp hook sees the null and zeroes itself.
  EXPECT_EQ(out.ID, 1);
  EXPECT_EQ(out.Name, "n");
  EXPECT_TRUE(out.Active);
  EXPECT_EQ(out.Ratio, 2);
  EXPECT_EQ(out.Child, (Inner{5, "c"}));
  EXPECT_FALSE(out.Tags.has_value());
  EXPECT_FALSE(out.Children.has_value());
  EXPECT_TRUE(out.Extra.is_null());
  EXPECT_EQ(out.When.seconds, 0);
  EXPECT_FALSE(out.Fields.has_value());
}

TEST(JsonDecode, WrongTypeLeavesFieldDecodesTheRestAndFails) {
  struct Case {
    std::string body;
    std::string field;  // named in the error
  };
  // Each body also sets "name", after the faulty member, to prove decoding went on.
  const Case cases[] = {
      {R"({"id":"7","name":"after"})", "\"id\""},
      {R"({"id":1.5,"name":"after"})", "number 1.5"},
      {R"({"id":1.0,"name":"after"})", "\"id\""},
      {R"({"id":1e2,"name":"after"})", "\"id\""},
      {R"({"id":9223372036854775808,"name":"after"})", "\"id\""},
      {R"({"small":3000000000,"name":"after"})", "\"small\""},
      {R"({"small":-2147483649,"name":"after"})", "\"small\""},
      {R"({"active":"true","name":"after"})", "\"active\""},
      {R"({"ratio":"0.5","name":"after"})", "\"ratio\""},
      {R"({"child":[],"name":"after"})", "\"child\""},
      {R"({"child":{"id":"x"},"name":"after"})", "\"child.id\""},
      {R"({"tags":"a","name":"after"})", "\"tags\""},
      {R"({"tags":{},"name":"after"})", "\"tags\""},
      {R"({"children":[],"name":"after"})", "\"children\""},
      {R"({"fields":"x","name":"after"})", "\"fields\""},
      {R"({"when":false,"name":"after"})", "a stamp is not a boolean"},
      {R"({"name":5,"id":"x","name":"after"})", "\"name\""},  // the first mismatch is reported
  };
  for (const Case& c : cases) {
    Outer out;
    out.ID = 11;
    out.Small = 12;
    out.Active = true;
    out.Ratio = 13;
    out.Child = {14, "c"};
    out.When.seconds = 15;
    const Error e = Decode(c.body, out);
    // Only a substring is checked, so the message may carry more than the field path.
    EXPECT_THAT(e.text(), HasSubstr(c.field)) << c.body;
    EXPECT_EQ(out.Name, "after") << c.body;
    // A rejected member leaves its target untouched. This holds for the nested child too: its id
    // stays 14 when only "child.id" was wrong.
    EXPECT_EQ(out.ID, 11) << c.body;
    EXPECT_EQ(out.Small, 12) << c.body;
    EXPECT_TRUE(out.Active) << c.body;
    EXPECT_EQ(out.Ratio, 13) << c.body;
    EXPECT_EQ(out.Child, (Inner{14, "c"})) << c.body;
    EXPECT_FALSE(out.Tags.has_value()) << c.body;
    EXPECT_FALSE(out.Children.has_value()) << c.body;
    EXPECT_FALSE(out.Fields.has_value()) << c.body;
    EXPECT_EQ(out.When.seconds, 15) << c.body;
  }
}

TEST(JsonDecode, IntegerLimitsAreAccepted) {
  Outer out;
  // Both ends of each range decode, so the range checks include the limits themselves.
  ASSERT_TRUE(Decode(R"({"id":-9223372036854775808,"small":-2147483648})", out).ok());
  EXPECT_EQ(out.ID, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(out.Small, std::numeric_limits<int32_t>::min());
  ASSERT_TRUE(Decode(R"({"id":9223372036854775807,"small":2147483647})", out).ok());
  EXPECT_EQ(out.ID, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(out.Small, std::numeric_limits<int32_t>::max());
}

TEST(JsonDecode, ListElementsAreDecodedInPlaceWithTheirPositions) {
  Outer out;
  // Element 1 of tags fails and keeps a default empty string while its neighbours still decode,
  // and the path gains the index. Inside children the bad id stays 0 and name is still filled.
  const Error e = Decode(R"({"tags":["a",1,"c"],"children":{"k":{"id":"x","name":"n"}}})", out);
  EXPECT_THAT(e.text(), HasSubstr("\"tags[1]\""));
  EXPECT_EQ(out.Tags, (std::vector<std::string>{"a", "", "c"}));
  ASSERT_TRUE(out.Children.has_value());
  EXPECT_EQ(out.Children->at("k"), (Inner{0, "n"}));
}

TEST(JsonDecode, ListsAreReplacedAndMapsMerged) {
  Outer out;
  out.Tags = std::vector<std::string>{"old1", "old2"};
  out.Fields = std::map<std::string, Value>{{"a", 1.0}, {"b", 2.0}};
  // A decoded list replaces the old elements entirely, but a decoded map only inserts or
  // overwrites keys: a survives, b is replaced and c is added.
  ASSERT_TRUE(Decode(R"({"tags":["new"],"fields":{"b":"two","c":true}})", out).ok());
  EXPECT_EQ(out.Tags, (std::vector<std::string>{"new"}));
  EXPECT_EQ(*out.Fields, (std::map<std::string, Value>{{"a", 1.0}, {"b", "two"}, {"c", true}}));

  Outer empty;
  ASSERT_TRUE(Decode(R"({"tags":[],"fields":{}})", empty).ok());
  EXPECT_EQ(empty.Tags, std::vector<std::string>{});  // present though empty
  EXPECT_EQ(empty.Fields, (std::map<std::string, Value>{}));
}

TEST(JsonDecode, HookCanStopTheDecode) {
  Outer out;
  const Error e = Decode(R"({"name":"before","when":"1700000000","id":5})", out);
  // The message is the field path followed by the hook's own text, with nothing else added.
  EXPECT_EQ(e.text(), "field \"when\": a stamp must be a number");
  EXPECT_EQ(out.Name, "before");
  EXPECT_EQ(out.ID, 0);  // after the stop nothing more is decoded

  // A stop inside a list element ends the whole decode too.
  std::vector<Outer> list;
  // A stop inside a top-level list gets a path that starts with the element index, [1].when.
  const Error inList = Decode(R"([{"when":1},{"when":[]},{"when":3}])", list);
  EXPECT_EQ(inList.text(), "field \"[1].when\": a stamp must be a number");
}

TEST(JsonDecode, ReadsOnlyTheFirstValue) {
  struct Case {
    std::string body;
    int64_t id;
  };
  // Text after the first complete value is ignored rather than rejected, even a stray closing
  // brace, and whitespace around the value is allowed.
  const Case cases[] = {
      {R"({"id":1} {"id":2})", 1},
      {R"({"id":1}garbage)", 1},
      {"\n {\"id\":1}\n", 1},
      {R"({"id":1}})", 1},
  };
  for (const Case& c : cases) {
    Inner out;
    EXPECT_TRUE(Decode(c.body, out).ok()) << c.body;
    EXPECT_EQ(out.ID, c.id) << c.body;
  }
}

TEST(JsonDecode, MalformedOrEmptyInputFailsWithoutTouchingTheTarget) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Every failure here is found before any member is assigned, so the target keeps {3, "keep"}.
  // 2000 opening brackets go past the nesting limit; only the start of that message is asserted.
  const Case cases[] = {
      {"", "JSON input ends before a complete value"},
      {"  \n", "JSON input ends before a complete value"},
      {R"({"id":)", "JSON input ends before a complete value"},
      {R"({"id":1)", "JSON input ends before a complete value"},
      {R"({"id":x})", "invalid JSON at byte"},
      {"nope", "invalid JSON at byte"},
      {"[1,]", "invalid JSON at byte"},
      {std::string(2000, '['), "JSON nested deeper than"},
  };
  for (const Case& c : cases) {
    Inner out{3, "keep"};
    EXPECT_THAT(Decode(c.body, out).text(), HasSubstr(c.error)) << c.body;
    EXPECT_EQ(out, (Inner{3, "keep"})) << c.body;
  }
}

TEST(JsonDecode, TopLevelListsMapsAndMismatches) {
  std::vector<Inner> list{{9, "old"}};
  // A top-level list is rebuilt from fresh elements, so the old {9, "old"} does not leak into the
  // first one. A later null clears the list.
  ASSERT_TRUE(Decode(R"([{"id":1},{"name":"b"}])", list).ok());
  EXPECT_EQ(list, (std::vector<Inner>{{1, ""}, {0, "b"}}));
  ASSERT_TRUE(Decode("null", list).ok());
  EXPECT_TRUE(list.empty());

  std::map<std::string, Value> map;
  ASSERT_TRUE(Decode(R"({"b":1,"a":"x"})", map).ok());
  EXPECT_EQ(map.size(), 2u);

  std::vector<Inner> fromObject{{9, "old"}};
  // A mismatch between kinds at the top level names both kinds and leaves the target as it was.
  EXPECT_EQ(Decode(R"({"message":"m"})", fromObject).text(),
            "JSON object where a list is expected");
  EXPECT_EQ(fromObject, (std::vector<Inner>{{9, "old"}}));

  Inner record{1, "keep"};
  // Unlike a list, a record given null stays as it is.
  EXPECT_TRUE(Decode("null", record).ok());
  EXPECT_EQ(record, (Inner{1, "keep"}));
  EXPECT_EQ(Decode("[]", record).text(), "JSON array where an object is expected");
}

TEST(JsonDecode, BaseMembersCanBeFields) {
  fixture::Derived out;
  ASSERT_TRUE(Decode(R"({"id":2,"name":"d","flag":true})", out).ok());
  EXPECT_EQ(out.ID, 2);
  EXPECT_EQ(out.Name, "d");
  EXPECT_TRUE(out.Flag);
  // Encode follows the declared tuple order, so the base members come first because they are
  // listed first.
  EXPECT_EQ(Encode(out).value, R"({"id":2,"name":"d","flag":true})");
}

TEST(JsonDecodeValue, AcceptsWholeDoublesForIntegers) {
  Outer out;
  Value v = {{"id", 7.0}, {"small", 3}, {"extra", {{"n", 5}}}};
  ASSERT_TRUE(DecodeValue(v, out).ok());
  EXPECT_EQ(out.ID, 7);
  EXPECT_EQ(out.Small, 3);
  EXPECT_TRUE(out.Extra["n"].is_number_float());

  EXPECT_THAT(DecodeValue(Value{{"id", 7.5}}, out).text(), HasSubstr("\"id\""));
  EXPECT_THAT(DecodeValue(Value{{"small", 3e9}}, out).text(), HasSubstr("\"small\""));
  EXPECT_EQ(out.ID, 7);
}

TEST(JsonEncode, WritesFieldsInDeclarationOrderWithNullForAbsentContainers) {
  Outer in;
  in.ID = 42;
  in.Name = "n";
  in.Child = {1, "c"};
  in.Tags = std::vector<std::string>{};
  in.When.seconds = 1700000000.5;
  in.Fields = std::map<std::string, Value>{{"salesforce", "001"}, {"contratTelecom", false}};
  // Absent optionals and an unset Extra are written as null, an empty but present tags as []. Map
  // members come out in key order, not insertion order.
  EXPECT_EQ(Encode(in).value,
            R"({"id":42,"name":"n","active":false,"ratio":0,"small":0,"child":{"id":1,"name":"c"},)"
            R"("tags":[],"children":null,"extra":null,"when":1700000000.5,)"
            R"("fields":{"contratTelecom":false,"salesforce":"001"}})");
}

TEST(JsonEncode, OmitsEmptyMarkedFields) {
  // Every default member is dropped except child. Empty but present tags and fields are dropped
  // too, so omit-empty treats an empty container like an absent one, while an empty object in
  // Extra is kept.
  EXPECT_EQ(Encode(Sparse{}).value, R"({"child":{"id":0,"name":""}})");

  Sparse present;
  present.Tags = std::vector<std::string>{};
  present.Fields = std::map<std::string, Value>{};
  present.Extra = Value::object();  // an empty object is not null
  EXPECT_EQ(Encode(present).value, R"({"child":{"id":0,"name":""},"extra":{}})");

  Sparse full;
  full.ID = -1;
  full.Name = "x";
  full.Active = true;
  full.Ratio = 0.5;
  full.Tags = std::vector<std::string>{"t"};
  full.Fields = std::map<std::string, Value>{{"f", false}};
  full.Extra = 0.0;
  full.When.seconds = 2;
  EXPECT_EQ(Encode(full).value,
            R"({"id":-1,"name":"x","active":true,"ratio":0.5,"child":{"id":0,"name":""},)"
            R"("tags":["t"],"fields":{"f":false},"extra":0,"when":2})");
}

TEST(JsonEncode, MapKeysInAscendingByteOrder) {
  const std::map<std::string, Value> fields{{"b", 1.0}, {"a", 2.0}, {"B", 3.0}, {"\xc3\xa9", 4.0}};
  // Keys are ordered by raw bytes: uppercase B comes before lowercase letters, and a key whose
  // first byte is above 0x7f comes last. Value objects use the same order at every depth.
  EXPECT_EQ(Encode(fields).value, "{\"B\":3,\"a\":2,\"b\":1,\"\xc3\xa9\":4}");
  const Value value = {{"b", 1}, {"a", {{"z", 1}, {"y", 2}}}, {"B", nullptr}};
  EXPECT_EQ(EncodeValue(value), R"({"B":null,"a":{"y":2,"z":1},"b":1})");
}

TEST(JsonEncode, EscapesStrings) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"A & B", R"("A \u0026 B")"},
      {"<a>", R"("\u003ca\u003e")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"Zo\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd", "\"Zo\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // truncated sequence
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // encoded surrogate
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong form
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.in).value, c.out) << c.out;
    // Typed strings and Value strings must share the same escaping.
    EXPECT_EQ(EncodeValue(Value(c.in)), c.out) << c.out;
  }
}

TEST(JsonEncode, NumbersInShortestRoundTripForm) {
  struct Case {
    double in;
    std::string out;
  };
  // Plain decimals run up to 1e20; the exponent form starts at 1e21 and below 1e-6, with at least
  // two exponent digits, as 1e-07 shows. 0.1 + 0.2 keeps 17 digits because fewer would not read
  // back as the same double.
  const Case cases[] = {
      {42, "42"},
      {0, "0"},
      {-0.5, "-0.5"},
      {1700000000, "1700000000"},
      {1700000000.5, "1700000000.5"},
      {1700000000.2499998, "1700000000.2499998"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.000001, "0.000001"},
      {1e-7, "1e-07"},
      {-1.5e-10, "-1.5e-10"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {1.2345e300, "1.2345e+300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.in).value, c.out) << c.out;
    EXPECT_EQ(EncodeValue(Value(c.in)), c.out) << c.out;
  }
  // Integers are written exactly; going through a double would turn the int64 maximum into ...808.
  EXPECT_EQ(Encode(std::numeric_limits<int64_t>::min()).value, "-9223372036854775808");
  EXPECT_EQ(Encode(std::numeric_limits<int64_t>::max()).value, "9223372036854775807");
}

TEST(JsonEncode, NonFiniteNumbersFail) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    Outer in;
    in.Ratio = bad;
    const auto [text, error] = Encode(in);
    EXPECT_TRUE(error) << bad;
    EXPECT_EQ(text, "");
    Outer loose;
    loose.Extra = {{"x", bad}};
    EXPECT_TRUE(Encode(loose).error) << bad;
    EXPECT_EQ(EncodeValue(Value(bad)), "null");
  }
}

TEST(JsonEncode, RecordRoundTrip) {
  Outer in;
  in.ID = -7;
  in.Name = "<a & b>";
  in.Active = true;
  in.Ratio = 1e-9;
  in.Small = -3;
  in.Child = {8, "\xe2\x80\xa8"};
  in.Tags = std::vector<std::string>{"x", ""};
  in.Children = std::map<std::string, Inner>{{"k", {1, "one"}}};
  in.Extra = {{"l", {1.5, "s", nullptr, true}}};
  in.When.seconds = 1700000000.2499998;
  in.Fields = std::map<std::string, Value>{{"f", 42.0}};
  // Outer defines no operator==, so the round trip is checked by encoding again. Children and
  // Extra are compared directly.
  const auto [text, error] = Encode(in);
  ASSERT_TRUE(error.ok()) << error.text();
  Outer out;
  ASSERT_TRUE(Decode(text, out).ok());
  EXPECT_EQ(Encode(out).value, text);
  EXPECT_EQ(out.Children, in.Children);
  EXPECT_EQ(out.Extra, in.Extra);
}

TEST(JsonParseValue, HoldsNumbersAsDoublesAndReadsTheFirstValueOnly) {
  // Every number becomes a double, so 18446744073709551615 turns into the nearest double and
  // re-encodes as 18446744073709552000. The trailing text is ignored, as in Decode.
  const auto [value, error] = ParseValue(R"({"a":1,"b":[2,-3,4.5],"c":18446744073709551615} tail)");
  ASSERT_TRUE(error.ok()) << error.text();
  EXPECT_TRUE(value["a"].is_number_float());
  EXPECT_TRUE(value["b"][1].is_number_float());
  EXPECT_EQ(value["b"][1].get<double>(), -3.0);
  EXPECT_TRUE(value["c"].is_number_float());
  EXPECT_EQ(EncodeValue(value), R"({"a":1,"b":[2,-3,4.5],"c":18446744073709552000})");

  EXPECT_EQ(ParseValue("").error.text(), "JSON input ends before a complete value");
  // A missing colon makes the returned Error test true.
  EXPECT_TRUE(ParseValue("{\"a\" 1}").error);
}

}  // namespace
}  // namespace platform::json
