// JSON for the whole program: reading and writing loosely typed values, and one codec between
// JSON and records.
//
// A record takes part by listing its fields in declaration order, which is also the order in
// which they are written:
//
//   struct Location {
//     int64_t ID = 0;
//     std::string Name;
//     std::optional<std::vector<std::string>> Tags;  // absent until filled
//     static auto jsonFields() {
//       using platform::json::Field, platform::json::kOmitEmpty;
//       return std::tuple{Field{"id", &Location::ID, kOmitEmpty}, Field{"name", &Location::Name},
//                         Field{"tags", &Location::Tags, kOmitEmpty}};
//     }
//   };
//
// Field types: bool, integers, double, std::string, records, Value, std::vector<T> and
// std::map<std::string, T> of any field type, either plain or inside std::optional (an absent
// optional is the list or map "not filled yet"), and types with hooks (below). A field table may
// name members of a base record.
//
// Decoding (Decode, DecodeValue):
// - Only the first JSON value of the input is read; whatever follows it is ignored.
// - A member matches the field of the same name, else a field whose name differs only in ASCII
//   letter case. Members matching no field are ignored; a field without member keeps its value.
//   Members are taken in the order they appear, so a later one overwrites an earlier one.
// - null empties a list or a map (an optional one becomes absent), makes a Value null, and leaves
//   every other field unchanged, except hook types, which receive it.
// - A member of the wrong JSON type leaves its field unchanged; the rest is still decoded and the
//   decode then fails with the first such mismatch. Integer fields take only numbers written
//   without fraction or exponent that fit the type.
// - A list is replaced by the decoded one; a map receives the decoded entries over its own.
// - A hook can stop the decode: the decode then fails at once with the hook's error.
//
// Encoding (Encode, EncodeTo): compact, fields in declaration order; a field marked kOmitEmpty is
// left out when it is 0, false, "", a null Value, or an absent or empty list or map (records are
// never empty). Absent lists and maps are written as null, map keys in ascending byte order,
// strings as by AppendString, numbers as by AppendNumber. NaN and infinities fail the encode.
//
// Hooks: a type T of another component plugs in by declaring, in T's own namespace,
//   platform::json::DecodeStatus DecodeJson(const platform::json::Value& v, T& out);  // null too
//   platform::Error EncodeJson(const T& in, std::string& out);  // appends exactly one JSON value
//   bool IsEmptyJson(const T& in);  // optional; without it a T field is never omitted
// The codec hands a hook a Value with every number as a double.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json_value.h"

namespace platform::json {

// The mark that leaves a field out of the encoding when it is empty.
struct OmitEmpty {};
inline constexpr OmitEmpty kOmitEmpty{};

// One entry of a record's field table: the JSON name of `member` and its omit-empty mark.
template <class Record, class T>
struct Field {
  constexpr Field(std::string_view n, T Record::*m) : name(n), member(m) {}
  constexpr Field(std::string_view n, T Record::*m, OmitEmpty)
      : name(n), member(m), omitEmpty(true) {}

  std::string_view name;
  T Record::*member;
  bool omitEmpty = false;
};

// What a decoding hook did with its value.
struct DecodeStatus {
  // The value was taken.
  static DecodeStatus Ok() { return {}; }
  // The value does not fit: the field is left as it was, decoding goes on, the decode fails.
  static DecodeStatus Mismatch(Error why) { return {std::move(why), false}; }
  // Decoding ends at this value and fails with `why`.
  static DecodeStatus Stop(Error why) { return {std::move(why), true}; }

  bool ok() const { return error.ok(); }

  Error error;
  bool stop = false;
};

// Decodes the first JSON value of `body` into `out` by the rules above. Empty or malformed input
// fails without touching `out`.
template <class T>
Error Decode(std::string_view body, T& out);

// Decodes an already parsed value into `out` by the same rules; numbers that are whole doubles
// are accepted by integer fields.
template <class T>
Error DecodeValue(const Value& value, T& out);

// The JSON text of `in`, without a trailing line feed.
template <class T>
Result<std::string> Encode(const T& in);

// Appends the JSON text of `in` to `out`; on failure `out` holds a partial text.
template <class T>
Error EncodeTo(const T& in, std::string& out);

// The first JSON value of `body`, numbers as doubles. Empty or malformed input fails.
Result<Value> ParseValue(std::string_view body);

// The JSON text of `value`, written as Encode writes. NaN and infinities, which no parsed value
// holds, are written as null.
std::string EncodeValue(const Value& value);

// Appends `text` as a JSON string: \" \\ \n \r \t, other control characters as \u00xx, "<", ">",
// "&", U+2028 and U+2029 as \u003c, \u003e, \u0026, \u2028, \u2029, and each byte that is not
// part of valid UTF-8 as \ufffd.
void AppendString(std::string& out, std::string_view text);

// Appends `number` in the shortest form that reads back to the same double: plain decimal for
// magnitudes from 1e-6 up to but excluding 1e21, exponent form outside (1e+21, 1e-07).
// NaN and infinities fail and append nothing.
Error AppendNumber(std::string& out, double number);

}  // namespace platform::json

#include "platform/json_detail.h"  // IWYU pragma: export
