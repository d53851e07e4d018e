/*
 * Parses JSON text into one of two trees and writes Value trees back as text. Parsing feeds the
 * library's event parser into TreeBuilder, which places each value under the innermost open
 * container: Node trees keep object members in document order with duplicates, while Value trees
 * keep one member per key, the last duplicate winning. ToValue turns either tree into a Value
 * whose numbers are all doubles. Writing goes through AppendTree, AppendString and AppendNumber,
 * which escape strings byte by byte and lay out numbers from their shortest digits. FormatPath,
 * MismatchError and HookError put a field path in front of error texts.
 */
#include "platform/json.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::json {
namespace {

// Deeper documents are refused: decoding and converting recurse once per level.
constexpr std::size_t kMaxDepth = 1000;

// Builds a tree from the parser's events. Numbers become doubles when kDoubles is set; object
// members stay in document order in an ordered tree, duplicates included.
template <class J, bool kDoubles>
class TreeBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  // The builder writes only into `root` and keeps a pointer to each container still open,
  // outermost first.
  explicit TreeBuilder(J& root) : root_(root) {}

  // Each handler returns false to stop the parser; Put always returns an address, so scalar events
  // never stop it.
  bool null() { return Put(J(nullptr)) != nullptr; }
  bool boolean(bool value) { return Put(J(value)) != nullptr; }
  bool number_integer(number_integer_t value) {
    // With kDoubles set, a whole number above 2^53 can lose its last digits; 9007199254740993, for
    // example, is stored as 9007199254740992.
    if constexpr (kDoubles) return Put(J(static_cast<double>(value))) != nullptr;
    return Put(J(value)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t value) {
    if constexpr (kDoubles) return Put(J(static_cast<double>(value))) != nullptr;
    return Put(J(value)) != nullptr;
  }
  // The number's source text is ignored; only the parsed double is kept.
  bool number_float(number_float_t value, const string_t& /*text*/) {
    return Put(J(value)) != nullptr;
  }
  bool string(string_t& value) { return Put(J(std::move(value))) != nullptr; }
  bool binary(binary_t& /*value*/) { return false; }  // JSON text has none
  bool start_object(std::size_t /*elements*/) { return Open(J::value_t::object); }
  // The key is held until its value arrives in Put, which moves it into the object.
  bool key(string_t& value) {
    key_ = std::move(value);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t /*elements*/) { return Open(J::value_t::array); }
  bool end_array() { return Close(); }
  // Records where parsing failed; returning false stops the parser, and ParseTree turns the
  // position into its error text.
  bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& /*error*/) {
    errorAt_ = position;
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  std::size_t errorAt() const { return errorAt_; }

 private:
  // Places `value` at the root when no container is open, otherwise at the end of the innermost
  // one, and returns where it now lives. Only the innermost container ever grows, so the pointers
  // to outer containers on the stack stay valid even when a vector reallocates.
  J* Put(J&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    J& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.template get_ref<typename J::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = parent.template get_ref<typename J::object_t&>();
    // Node objects are a sequence of pairs, so a repeated key adds a second member; in other trees
    // the key's existing slot is overwritten.
    if constexpr (std::is_same_v<J, detail::Node>) {
      members.emplace_back(std::move(key_), std::move(value));
      return &members.back().second;
    } else {
      J& slot = members[std::move(key_)];
      slot = std::move(value);
      return &slot;
    }
  }

  // Depth is the number of open containers: 1000 nested containers parse, and the 1001st fails the
  // parse with tooDeep set.
  bool Open(typename J::value_t type) {
    if (stack_.size() >= kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    // The new empty container is placed first, then its address is pushed so that the following
    // values go into it.
    stack_.push_back(Put(J(type)));
    return true;
  }

  // Closing makes the enclosing container the innermost one again.
  bool Close() {
    stack_.pop_back();
    return true;
  }

  J& root_;
  std::vector<J*> stack_;
  string_t key_;
  std::size_t errorAt_ = 0;
  bool tooDeep_ = false;
};

// Parses into a local tree so that `out` changes only on success. With strict off, the library
// does not check for bytes after the first complete value.
template <class J, bool kDoubles>
Error ParseTree(std::string_view body, J& out) {
  J root;
  TreeBuilder<J, kDoubles> builder(root);
  const bool ok = J::sax_parse(body.begin(), body.end(), &builder, J::input_format_t::json,
                               /*strict=*/false);
  if (ok) {
    out = std::move(root);
    return {};
  }
  // Depth is tested first, because stopping for depth also makes the parse fail.
  if (builder.tooDeep()) return Errorf("JSON nested deeper than {} levels", kMaxDepth);
  // The parser counts the end of input as one character read past the last byte.
  if (builder.errorAt() > body.size()) return Error::New("JSON input ends before a complete value");
  // Otherwise the recorded position is reported as the byte where the text went wrong.
  return Errorf("invalid JSON at byte {}", builder.errorAt());
}

// Checks a multi-byte sequence of `size` bytes at s[i]: it must fit in `s`, its second byte must
// lie in [low, high], and each later byte must be a continuation byte from 0x80 to 0xBF. `size` is
// at least 2 here.
bool ValidAt(std::string_view s, std::size_t i, std::size_t size, unsigned char low,
             unsigned char high) {
  if (i + size > s.size()) return false;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return false;
  for (std::size_t k = 2; k < size; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < 0x80 || c > 0xBF) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // The lead byte fixes the length and narrows the range of the second byte. Example: E2 82 AC
  // gives size 3 with range 80 to BF, both later bytes pass, so 3; ED A0 80 gives 0 because A0 is
  // above the 9F allowed after ED.
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    size = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    size = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    size = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // ASCII, continuation bytes, C0, C1 and F5 to FF cannot start a sequence.
    return 0;
  }
  return ValidAt(s, i, size, low, high) ? size : 0;
}

bool PlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendEscapedAscii(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

template <class J>
std::string DescribeTree(const J& node) {
  // Names the JSON type for mismatch errors, with the number itself for numbers so that the text
  // shows what was found.
  switch (node.type()) {
    case J::value_t::null:
      return "null";
    case J::value_t::boolean:
      return "boolean";
    case J::value_t::number_integer:
      return fmt::format("number {}", node.template get<std::int64_t>());
    case J::value_t::number_unsigned:
      return fmt::format("number {}", node.template get<std::uint64_t>());
    case J::value_t::number_float: {
      std::string text = "number ";
      // A non-finite double has no JSON text, so only the word is kept; on success its digits
      // follow "number ".
      if (AppendNumber(text, node.template get<double>())) text = "number";
      return text;
    }
    case J::value_t::string:
      return "string";
    case J::value_t::array:
      return "array";
    case J::value_t::object:
      return "object";
    default:
      return "value";
  }
}

template <class T>
void AppendInteger(std::string& out, T value) {
  // 24 characters hold the longest 64-bit integer: the 20 digits of the unsigned maximum, or a
  // sign and 19 digits.
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// Writes `value`; with `lenient` set NaN and infinities become null instead of failing.
Error AppendTree(std::string& out, const Value& value, bool lenient) {
  // Writes without white space, object members in the order their object_t iterates them. A
  // failure stops writing at once and leaves `out` holding what was written so far.
  switch (value.type()) {
    case Value::value_t::null:
      out += "null";
      return {};
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return {};
    case Value::value_t::number_integer:
      AppendInteger(out, value.get<std::int64_t>());
      return {};
    case Value::value_t::number_unsigned:
      AppendInteger(out, value.get<std::uint64_t>());
      return {};
    case Value::value_t::number_float: {
      // In lenient mode a NaN or infinity becomes null instead of failing the whole document.
      Error e = AppendNumber(out, value.get<double>());
      if (e && lenient) {
        out += "null";
        return {};
      }
      return e;
    }
    case Value::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      return {};
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const Value& item : value.get_ref<const Value::array_t&>()) {
        if (!first) out += ',';
        first = false;
        if (Error e = AppendTree(out, item, lenient)) return e;
      }
      out += ']';
      return {};
    }
    case Value::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const Value::object_t&>()) {
        if (!first) out += ',';
        first = false;
        AppendString(out, key);
        out += ':';
        if (Error e = AppendTree(out, item, lenient)) return e;
      }
      out += '}';
      return {};
    }
    // Remaining types, such as binary, fail unless lenient.
    default:
      if (lenient) {
        out += "null";
        return {};
      }
      return Error::New("binary data has no JSON form");
  }
}

}  // namespace

namespace detail {

// Node keeps integers as integers; the turn to doubles happens later, in ToValue.
Error ParseNode(std::string_view body, Node& out) {
  return ParseTree<Node, false>(body, out);
}

// Recursively turns a parsed Node into a Value whose numbers are all doubles. A Node object can
// hold a key twice, and insert_or_assign keeps the later value. Null and any other type become
// null.
Value ToValue(Node&& node) {
  switch (node.type()) {
    case Node::value_t::boolean:
      return node.get<bool>();
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned:
    case Node::value_t::number_float:
      // get<double> converts the integer kinds too, with the precision loss of doubles above 2^53.
      return node.get<double>();
    case Node::value_t::string:
      return std::move(node.get_ref<std::string&>());
    case Node::value_t::array: {
      Value list = Value::array();
      auto& items = list.get_ref<Value::array_t&>();
      items.reserve(node.size());
      for (Node& item : node.get_ref<Node::array_t&>()) items.push_back(ToValue(std::move(item)));
      return list;
    }
    case Node::value_t::object: {
      Value object = Value::object();
      auto& members = object.get_ref<Value::object_t&>();
      for (auto& [key, item] : node.get_ref<Node::object_t&>()) {
        members.insert_or_assign(key, ToValue(std::move(item)));
      }
      return object;
    }
    default:
      return nullptr;
  }
}

// Copies a Value recursively with each integer turned into a double; other scalars are copied as
// they are.
Value ToValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return value.get<double>();
    case Value::value_t::array: {
      Value list = Value::array();
      auto& items = list.get_ref<Value::array_t&>();
      items.reserve(value.size());
      for (const Value& item : value.get_ref<const Value::array_t&>()) {
        items.push_back(ToValue(item));
      }
      return list;
    }
    case Value::value_t::object: {
      Value object = Value::object();
      auto& members = object.get_ref<Value::object_t&>();
      for (const auto& [key, item] : value.get_ref<const Value::object_t&>()) {
        members.emplace_hint(members.end(), key, ToValue(item));
      }
      return object;
    }
    default:
      return value;
  }
}

// Strict form: a NaN, infinity or binary value fails instead of becoming null.
Error AppendValue(std::string& out, const Value& value) {
  return AppendTree(out, value, false);
}

// Collects the path from the leaf up, then writes it root first: keys joined by dots and indexes
// in brackets, so key items, index 2, key name give items[2].name. A leading key gets no dot, and
// an index at the root gives [0].
std::string FormatPath(const Path* path) {
  std::vector<const Path*> chain;
  for (; path != nullptr; path = path->parent) chain.push_back(path);
  std::string text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->isIndex) {
      text += fmt::format("[{}]", (*it)->index);
    } else {
      if (!text.empty()) text += '.';
      text += (*it)->key;
    }
  }
  return text;
}

std::string Describe(const Node& node) {
  return DescribeTree(node);
}
std::string Describe(const Value& value) {
  return DescribeTree(value);
}

// With no path the text names only what was found and what was expected, for example JSON string
// where number is expected; otherwise the field path leads.
Error MismatchError(std::string_view described, std::string_view expected, const Path* path) {
  if (path == nullptr) return Errorf("JSON {} where {} is expected", described, expected);
  return Errorf("field \"{}\": JSON {} where {} is expected", FormatPath(path), described,
                expected);
}

// Wraps instead of reformatting, so that Is and As still find the cause and its payload; at the
// root the cause is returned unchanged.
Error HookError(const Error& cause, const Path* path) {
  if (path == nullptr) return cause;
  return Wrapf(cause, "field \"{}\": {}", FormatPath(path), cause);
}

}  // namespace detail

// Numbers are doubles and a repeated key keeps its last value; on failure the value stays
// default-constructed.
Result<Value> ParseValue(std::string_view body) {
  Result<Value> result;
  result.error = ParseTree<Value, true>(body, result.value);
  return result;
}

// Lenient encoding cannot fail, so the error is dropped: NaN, infinities and binary data become
// null.
std::string EncodeValue(const Value& value) {
  std::string out;
  (void)AppendTree(out, value, true);
  return out;
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  // Each round copies a run of plain bytes at once, then handles the single byte that ended it.
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && PlainAscii(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      AppendEscapedAscii(out, c);
      ++i;
      continue;
    }
    const std::size_t size = Utf8Length(text, i);
    if (size == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (size == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // The line and paragraph separators are written as escapes; each other valid sequence is
      // copied as it is.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.data() + i, size);
    }
    i += size;
  }
  out += '"';
}

Error AppendNumber(std::string& out, double number) {
  // NaN and infinities fail before any byte is written, which leaves the choice of null to
  // AppendTree.
  if (!std::isfinite(number)) return Errorf("JSON has no number for {}", number);
  // The shortest digits come from the scientific form; the plain form is laid out from them so
  // that large whole numbers end in zeros rather than in the double's exact digits.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer.data(),
                                    static_cast<std::size_t>(result.ptr - buffer.data()));
  const double magnitude = std::fabs(number);
  // Magnitudes below 1e-6 or from 1e21 up stay in scientific form, so 1e21 gives 1e+21; zero takes
  // the plain path and gives 0.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    out += scientific;
    return {};
  }
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  // The digits are the mantissa without its point: 1.2345e+03 gives 12345 with exponent 3.
  std::string digits(mantissa.substr(0, 1));
  if (mantissa.size() > 2) digits += mantissa.substr(2);
  int exponent = 0;
  const std::string_view exponentText = scientific.substr(e + 1);
  // from_chars does not accept a leading plus sign, so it is skipped.
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  // Worked cases: 12345 with point 4 gives 1234.5; 1e+20 has point 21, past its one digit, and
  // gives 1 followed by twenty zeros; 1.25e-03 has point -2 and gives 0.00125.
  const long point = exponent + 1;  // digits before the decimal point
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return {};
}

}  // namespace platform::json
