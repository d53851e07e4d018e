// The codec's machinery behind platform/json.h; include that header, not this one.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/json_value.h"

namespace platform::json {
// Declared ahead so the hook concepts below can name DecodeStatus; json.h defines it before this
// header is included, and DecodeAny needs the complete type when it calls status.ok().
struct DecodeStatus;
}

namespace platform::json::detail {

// The parse tree of a body being decoded into records: members in document order and integers
// kept apart from doubles, so that integer fields see what was written.
using Node = nlohmann::ordered_json;

// Parses the first JSON value of `body` into `out`.
Error ParseNode(std::string_view body, Node& out);

// A loosely typed copy of `node`, with every number as a double.
Value ToValue(Node&& node);
// Chosen when the decoder walks an already loose Value (J is const Value): std::move of a const
// node binds here, so hooks still receive a Value.
Value ToValue(const Value& value);

// Appends `value`; NaN and infinities fail.
Error AppendValue(std::string& out, const Value& value);

// Where the decoder is, for error texts: a chain of member names and list positions.
struct Path {
  // Each Path lives in the frame of the decoder that made it and points to its caller's, so a
  // chain is valid only during the decode; the top-level value has no Path at all (null).
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  // Tells which of key and index names this step: list items set it, record fields and map entries
  // leave it false.
  bool isIndex = false;
};
// Accepts null for the top-level value, which is what Decode and DecodeValue pass.
std::string FormatPath(const Path* path);

// A short description of a JSON value for error texts ("string", "number 1.5").
std::string Describe(const Node& node);
// The overload used while decoding a loose Value rather than a parse tree.
std::string Describe(const Value& value);

Error MismatchError(std::string_view described, std::string_view expected, const Path* path);
Error HookError(const Error& cause, const Path* path);

// The failures met while decoding: the first mismatch, and the failure that stopped the decode.
struct Outcome {
  Error mismatch;
  Error stopped;

  // Later mismatches are dropped, so the error names the earliest one met in document order.
  void Mismatch(Error e) {
    if (mismatch.ok()) mismatch = std::move(e);
  }
  // Error tests true when it holds a failure; a hook's stop takes precedence over an earlier
  // mismatch, and with neither the result is ok.
  Error Result() const { return stopped ? stopped : mismatch; }
};

// ---- type classification ------------------------------------------------------------------

// Hooks are found by argument-dependent lookup only; these keep ordinary lookup from finding
// anything else under the same names.
void DecodeJson() = delete;
void EncodeJson() = delete;
void IsEmptyJson() = delete;

// The hook must return exactly DecodeStatus; a DecodeJson with another return type is not treated
// as a hook.
template <class T>
concept HasDecodeHook = requires(const Value& v, T& t) {
  { DecodeJson(v, t) } -> std::same_as<DecodeStatus>;
};
template <class T>
concept HasEncodeHook = requires(const T& t, std::string& s) {
  { EncodeJson(t, s) } -> std::same_as<Error>;
};
// Consulted only for types that also have an encode or decode hook (see IsEmpty).
template <class T>
concept HasEmptyHook = requires(const T& t) {
  { IsEmptyJson(t) } -> std::convertible_to<bool>;
};
// Any type with a static jsonFields() callable without arguments is a record.
template <class T>
concept IsRecord = requires {
  T::jsonFields();
};

// bool is excluded so it reaches the boolean branch; character types such as char still count as
// integers.
template <class T>
concept IsInteger = std::integral<T> && !std::same_as<T, bool>;

template <class T>
struct IsVectorT : std::false_type {};
template <class T, class A>
struct IsVectorT<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMapT : std::false_type {};
// Only string-keyed maps qualify; a map with another key type falls through to the static_assert.
template <class T, class C, class A>
struct IsMapT<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
struct IsOptionalT : std::false_type {};
template <class T>
struct IsOptionalT<std::optional<T>> : std::true_type {};

template <class T>
concept IsContainer = IsVectorT<T>::value || IsMapT<T>::value;
// Only optional lists and maps are handled; std::optional of any other type, such as
// std::optional<int>, hits the static_assert.
template <class T>
concept IsOptionalContainer = IsOptionalT<T>::value && IsContainer<typename T::value_type>;

// Dependent on T so the static_assert fires only when its branch is instantiated.
template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class R>
const auto& FieldsOf() {
  // jsonFields() runs once per record type, on first use; encoders and decoders then share this
  // table.
  static const auto fields = R::jsonFields();
  return fields;
}

// These three keep the constness of J, so get_ref works on the mutable parse tree from Decode and
// on the const Value from DecodeValue.
template <class J>
using ObjectOf =
    std::conditional_t<std::is_const_v<J>, const typename std::remove_const_t<J>::object_t,
                       typename J::object_t>;
template <class J>
using StringOf =
    std::conditional_t<std::is_const_v<J>, const typename std::remove_const_t<J>::string_t,
                       typename J::string_t>;
template <class J>
using ArrayOf =
    std::conditional_t<std::is_const_v<J>, const typename std::remove_const_t<J>::array_t,
                       typename J::array_t>;

// ---- decoding -----------------------------------------------------------------------------
// Each decoder returns false when the decode must stop; the reason is in the Outcome.

template <class J, class T>
bool DecodeAny(J& node, T& out, Outcome& outcome, const Path* path);

template <class T, class J>
void DecodeInteger(J& node, T& out, Outcome& outcome, const Path* path) {
  // A parse tree keeps integers apart from doubles, so for it a written 3.0 is refused by integer
  // fields; only loose Values accept whole doubles.
  constexpr bool kParsed = std::is_same_v<std::remove_const_t<J>, Node>;
  if (node.is_number_integer() || node.is_number_unsigned()) {
    if (node.is_number_unsigned()) {
      const auto n = node.template get<std::uint64_t>();
      // std::in_range blocks overflow: 200 into an int8_t field fails here and falls through to a
      // mismatch.
      if (std::in_range<T>(n)) {
        out = static_cast<T>(n);
        return;
      }
    } else {
      const auto n = node.template get<std::int64_t>();
      if (std::in_range<T>(n)) {
        out = static_cast<T>(n);
        return;
      }
    }
  } else if (node.is_number_float() && !kParsed) {
    // A loosely typed value holds whole numbers as doubles.
    const double d = node.template get<double>();
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    // Equals max+1 computed exactly: for int64_t, max/2+1 is 2^62 and doubling gives 2^63, whereas
    // casting max itself rounds up to 2^63 and would let 2^63, which overflows, through a <= test.
    constexpr double kEnd = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    // trunc(d) == d rejects fractions and NaN; infinities fail the range bounds.
    if (std::trunc(d) == d && d >= kLow && d < kEnd) {
      out = static_cast<T>(d);
      return;
    }
  } else if (node.is_null()) {
    // null leaves the integer unchanged and is not a mismatch.
    return;
  }
  // Also reached by out-of-range numbers and by floats from a parse tree.
  outcome.Mismatch(MismatchError(Describe(node), "an integer", path));
}

template <class J, class T>
bool DecodeVector(J& node, T& out, Outcome& outcome, const Path* path) {
  auto& items = node.template get_ref<ArrayOf<J>&>();
  // Built apart so a stop leaves the caller's list unchanged.
  T decoded;
  decoded.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Path here{path, {}, i, true};
    // An element with a mismatch stays value-initialized: [1,"x",3] into a vector<int> gives
    // {1,0,3} and records one mismatch.
    if (!DecodeAny(items[i], decoded.emplace_back(), outcome, &here)) return false;
  }
  out = std::move(decoded);
  return true;
}

template <class J, class T>
bool DecodeMap(J& node, T& out, Outcome& outcome, const Path* path) {
  // Entries merge over the existing ones; on a stop, entries decoded before it stay inserted.
  for (auto& [key, value] : node.template get_ref<ObjectOf<J>&>()) {
    const Path here{path, key};
    // Each entry starts fresh, so a record entry replaces the old one wholly rather than merging
    // into it.
    typename T::mapped_type decoded{};
    if (!DecodeAny(value, decoded, outcome, &here)) return false;
    out.insert_or_assign(key, std::move(decoded));
  }
  return true;
}

template <class T>
constexpr std::string_view ContainerKind() {
  return IsVectorT<T>::value ? "a list" : "an object";
}

template <class T, class J>
bool HasContainerKind(const J& node) {
  return IsVectorT<T>::value ? node.is_array() : node.is_object();
}

template <class J, class T>
bool DecodeContainer(J& node, T& out, Outcome& outcome, const Path* path) {
  if (!HasContainerKind<T>(node)) {
    outcome.Mismatch(MismatchError(Describe(node), ContainerKind<T>(), path));
    // A wrong kind is not fatal: the container is left unchanged and decoding goes on.
    return true;
  }
  if constexpr (IsVectorT<T>::value) {
    return DecodeVector(node, out, outcome, path);
  } else {
    return DecodeMap(node, out, outcome, path);
  }
}

// The field table of record R turned into something searchable at run time.
template <class R, class J>
struct RecordTable {
  using Decoder = bool (*)(J&, R&, Outcome&, const Path*);
  static constexpr std::size_t kSize = std::tuple_size_v<std::decay_t<decltype(R::jsonFields())>>;
  // kSize is never a valid index, so it marks "no field".
  static constexpr std::size_t kNone = kSize;

  // names and decoders are parallel arrays indexed by field position.
  std::array<std::string_view, kSize> names;
  std::array<Decoder, kSize> decoders;

  // Exact name first, else ignoring ASCII case; `hint` is where the search starts, since members
  // usually come in declaration order.
  std::size_t Find(std::string_view key, std::size_t hint) const {
    for (std::size_t n = 0; n < kSize; ++n) {
      // Searches circularly from hint: with 3 fields and hint 2 it checks 2, 0, 1; a hint of
      // kSize, after the last field, wraps to 0.
      const std::size_t i = (hint + n) % kSize;
      if (names[i] == key) return i;
    }
    // Case folding is tried only after no exact match anywhere, so an exact name wins; among
    // folded matches the lowest index wins.
    for (std::size_t i = 0; i < kSize; ++i) {
      if (EqualFold(names[i], key)) return i;
    }
    return kNone;
  }

  static bool EqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
  }
  // Only ASCII letters fold (+32 maps 'A'..'Z' to 'a'..'z'); other bytes compare as they are.
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

  template <std::size_t I>
  static bool DecodeField(J& node, R& out, Outcome& outcome, const Path* path) {
    return DecodeAny(node, out.*(std::get<I>(FieldsOf<R>()).member), outcome, path);
  }

  template <std::size_t... I>
  static RecordTable Make(std::index_sequence<I...>) {
    // Both arrays are filled by pack expansion in declaration order, one DecodeField instantiation
    // per field.
    return RecordTable{{std::get<I>(FieldsOf<R>()).name...}, {&DecodeField<I>...}};
  }

  static const RecordTable& Get() {
    // One table per record and node type, built on first use; initialising a function-local static
    // is thread-safe in C++.
    static const RecordTable table = Make(std::make_index_sequence<kSize>{});
    return table;
  }
};

template <class J, class R>
bool DecodeRecord(J& node, R& out, Outcome& outcome, const Path* path) {
  using Table = RecordTable<R, J>;
  const Table& table = Table::Get();
  std::size_t hint = 0;
  for (auto& [key, value] : node.template get_ref<ObjectOf<J>&>()) {
    const std::size_t i = table.Find(key, hint);
    if (i == Table::kNone) continue;
    // The next search starts after the field just matched, so members in declaration order match
    // on the first comparison.
    hint = i + 1;
    // The path names the field as declared, not the member's spelling, so error texts show the
    // field name even after a case-folded match.
    const Path here{path, table.names[i]};
    if (!table.decoders[i](value, out, outcome, &here)) return false;
  }
  return true;
}

template <class J, class T>
bool DecodeAny(J& node, T& out, Outcome& outcome, const Path* path) {
  if constexpr (HasDecodeHook<T>) {
    // The hook also receives null; a parse-tree node is consumed here, while a const Value is read
    // in place.
    DecodeStatus status = DecodeJson(ToValue(std::move(node)), out);
    if (status.ok()) return true;
    if (status.stop) {
      outcome.stopped = HookError(status.error, path);
      return false;
    }
    // A mismatch from the hook is recorded and decoding continues with the field as the hook left
    // it.
    outcome.Mismatch(HookError(status.error, path));
  } else if constexpr (std::is_same_v<T, Value>) {
    out = ToValue(std::move(node));
  } else if constexpr (IsOptionalContainer<T>) {
    if (node.is_null()) {
      out.reset();
      return true;
    }
    // Checked before emplace so a member of the wrong kind does not turn an absent container into
    // an empty one.
    if (!HasContainerKind<typename T::value_type>(node)) {
      outcome.Mismatch(
          MismatchError(Describe(node), ContainerKind<typename T::value_type>(), path));
      return true;
    }
    // An existing map keeps its entries, which the decoded ones then merge over.
    if (!out) out.emplace();
    return DecodeContainer(node, *out, outcome, path);
  } else if constexpr (IsContainer<T>) {
    if (node.is_null()) {
      out.clear();
      return true;
    }
    return DecodeContainer(node, out, outcome, path);
  } else if constexpr (IsRecord<T>) {
    // Decodes into the existing record, so fields with no member keep their values; null is
    // silently ignored.
    if (node.is_object()) return DecodeRecord(node, out, outcome, path);
    if (!node.is_null()) outcome.Mismatch(MismatchError(Describe(node), "an object", path));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (node.is_string()) {
      // Moves the text out of a parse tree; for a const Value the move binds to a const reference
      // and copies.
      out = std::move(node.template get_ref<StringOf<J>&>());
    } else if (!node.is_null()) {
      outcome.Mismatch(MismatchError(Describe(node), "a string", path));
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (node.is_boolean()) {
      out = node.template get<bool>();
    } else if (!node.is_null()) {
      outcome.Mismatch(MismatchError(Describe(node), "a boolean", path));
    }
  } else if constexpr (IsInteger<T>) {
    DecodeInteger(node, out, outcome, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (node.is_number()) {
      // Integer-valued members are accepted too and converted.
      out = node.template get<T>();
    } else if (!node.is_null()) {
      outcome.Mismatch(MismatchError(Describe(node), "a number", path));
    }
  } else {
    static_assert(kAlwaysFalse<T>, "type has no JSON decoding: give it a field table or hooks");
  }
  return true;
}

// ---- encoding -----------------------------------------------------------------------------

template <class T>
Error EncodeAny(const T& in, std::string& out);

template <class T>
bool IsEmpty(const T& in) {
  // Hook types are checked first, so a record or container with hooks is judged only by
  // IsEmptyJson, and without it never omitted.
  if constexpr (HasEncodeHook<T> || HasDecodeHook<T>) {
    if constexpr (HasEmptyHook<T>) {
      return IsEmptyJson(in);
    } else {
      return false;
    }
  } else if constexpr (std::is_same_v<T, Value>) {
    return in.is_null();
  } else if constexpr (IsOptionalContainer<T>) {
    return !in || in->empty();
  } else if constexpr (IsContainer<T> || std::is_same_v<T, std::string>) {
    return in.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    // -0.0 equals 0 and is omitted; NaN equals nothing, is kept, and then fails the encode.
    return in == T{};
  } else {
    return false;
  }
}

template <class R>
Error EncodeRecord(const R& in, std::string& out) {
  out += '{';
  bool first = true;
  Error error;
  const auto encodeField = [&](const auto& field) {
    const auto& value = in.*(field.member);
    // Returning true skips the field and its comma; false ends the fold below.
    if (field.omitEmpty && IsEmpty(value)) return true;
    if (!first) out += ',';
    first = false;
    AppendString(out, field.name);
    out += ':';
    error = EncodeAny(value, out);
    return error.ok();
  };
  // The && fold short-circuits: after a failing field no later field is written, yet the closing
  // brace is still appended.
  std::apply([&](const auto&... fields) { (void)(encodeField(fields) && ...); }, FieldsOf<R>());
  out += '}';
  return error;
}

template <class T>
Error EncodeContainer(const T& in, std::string& out) {
  if constexpr (IsVectorT<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (i > 0) out += ',';
      // Fails without the closing bracket, leaving partial text.
      if (Error e = EncodeAny(in[i], out)) return e;
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    // Keys come in the map's own order, which with the default comparator is ascending byte order.
    for (const auto& [key, value] : in) {
      if (!first) out += ',';
      first = false;
      AppendString(out, key);
      out += ':';
      if (Error e = EncodeAny(value, out)) return e;
    }
    out += '}';
  }
  return {};
}

template <class T>
Error EncodeAny(const T& in, std::string& out) {
  if constexpr (HasEncodeHook<T>) {
    return EncodeJson(in, out);
  } else if constexpr (std::is_same_v<T, Value>) {
    return AppendValue(out, in);
  } else if constexpr (IsOptionalContainer<T>) {
    if (!in) {
      out += "null";
      return {};
    }
    return EncodeContainer(*in, out);
  } else if constexpr (IsContainer<T>) {
    return EncodeContainer(in, out);
  } else if constexpr (IsRecord<T>) {
    return EncodeRecord(in, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendString(out, in);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += in ? "true" : "false";
  } else if constexpr (IsInteger<T>) {
    // 24 bytes hold any 64-bit value; the longest, -9223372036854775808, takes 20 characters.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), in);
    // With that size to_chars cannot fail, so result.ptr is used unchecked.
    out.append(buffer.data(), result.ptr);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Floats are widened to double first.
    return AppendNumber(out, static_cast<double>(in));
  } else {
    static_assert(kAlwaysFalse<T>, "type has no JSON encoding: give it a field table or hooks");
  }
  return {};
}

}  // namespace platform::json::detail

namespace platform::json {

template <class T>
Error Decode(std::string_view body, T& out) {
  detail::Node node;
  // A parse failure returns before out is touched.
  if (Error e = detail::ParseNode(body, node)) return e;
  detail::Outcome outcome;
  // The return value only stops the walk early; the reason is kept in outcome.
  detail::DecodeAny(node, out, outcome, nullptr);
  return outcome.Result();
}

template <class T>
Error DecodeValue(const Value& value, T& out) {
  detail::Outcome outcome;
  // J is const Value here, so integer fields accept whole doubles and strings are copied, not
  // moved.
  detail::DecodeAny(value, out, outcome, nullptr);
  return outcome.Result();
}

template <class T>
Error EncodeTo(const T& in, std::string& out) {
  return detail::EncodeAny(in, out);
}

template <class T>
Result<std::string> Encode(const T& in) {
  Result<std::string> result;
  result.error = detail::EncodeAny(in, result.value);
  // Cleared so a failed Encode never hands back partial text, unlike EncodeTo.
  if (result.error) result.value.clear();
  return result;
}

}  // namespace platform::json
