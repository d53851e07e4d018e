/*
 * Checks and copies the members of one JSON object into typed variables, keeping only the first
 * problem found. Find treats an absent member and a null member alike. Typed adds a type test that
 * records "expected ..." on a mismatch. Every Read, ReadObject and ReadNumber overload copies into
 * its output only when Typed hands back a member. Nothing stops on an error: each later call still
 * runs but Fail keeps the first error, so callers read everything and test error() once at the
 * end.
 */
#include "sim/ninja/json_reader.h"

#include <algorithm>

namespace sim::ninja {
namespace {

using nlohmann::json;

bool IsString(const json& v) {
  return v.is_string();
}
bool IsInteger(const json& v) {
  return v.is_number_integer();
}
bool IsBool(const json& v) {
  return v.is_boolean();
}
bool IsObject(const json& v) {
  return v.is_object();
}
bool IsNumber(const json& v) {
  return v.is_number();
}
bool IsTextList(const json& v) {
  // An empty array passes, since all_of over no elements is true.
  return v.is_array() && std::all_of(v.begin(), v.end(), IsString);
}

}  // namespace

JsonReader::JsonReader(const json& object, std::string where)
    : object_(object), where_(std::move(where)) {
  // Find, Require and AllowOnly each test is_object themselves, so after this error every read
  // returns false and records nothing more.
  if (!object_.is_object()) error_ = platform::Errorf("{}: expected an object", where_);
}

const json* JsonReader::Find(std::string_view name) const {
  if (!object_.is_object()) return nullptr;
  const auto it = object_.find(name);
  // Null counts as absent, so a null member leaves the caller's value untouched, as a partial
  // update needs.
  return it == object_.end() || it->is_null() ? nullptr : &*it;
}

const json* JsonReader::Typed(std::string_view name, bool ok_type(const json&),
                              std::string_view expected) {
  const json* member = Find(name);
  if (member == nullptr) return nullptr;
  if (!ok_type(*member)) {
    Fail(name, fmt::format("expected {}", expected));
    return nullptr;
  }
  return member;
}

bool JsonReader::Read(std::string_view name, std::string& out) {
  const json* member = Typed(name, IsString, "a text");
  if (member != nullptr) out = member->get<std::string>();
  return member != nullptr;
}

bool JsonReader::Read(std::string_view name, std::optional<std::string>& out) {
  std::string text;
  // Reads into a temporary so that an absent or mistyped member leaves `out` as it was rather than
  // resetting it.
  if (!Read(name, text)) return false;
  out = std::move(text);
  return true;
}

bool JsonReader::Read(std::string_view name, std::int64_t& out) {
  const json* member = Typed(name, IsInteger, "a whole number");
  if (member != nullptr) out = member->get<std::int64_t>();
  return member != nullptr;
}

bool JsonReader::Read(std::string_view name, bool& out) {
  const json* member = Typed(name, IsBool, "true or false");
  if (member != nullptr) out = member->get<bool>();
  return member != nullptr;
}

bool JsonReader::Read(std::string_view name, std::vector<std::string>& out) {
  const json* member = Typed(name, IsTextList, "a list of texts");
  if (member != nullptr) out = member->get<std::vector<std::string>>();
  return member != nullptr;
}

bool JsonReader::ReadObject(std::string_view name, json& out) {
  const json* member = Typed(name, IsObject, "an object");
  if (member != nullptr) out = *member;
  return member != nullptr;
}

bool JsonReader::ReadNumber(std::string_view name, json& out) {
  const json* member = Typed(name, IsNumber, "a number");
  if (member != nullptr) out = *member;
  return member != nullptr;
}

void JsonReader::Require(std::string_view name) {
  if (object_.is_object() && Find(name) == nullptr) Fail(name, "missing");
}

void JsonReader::AllowOnly(std::initializer_list<std::string_view> names) {
  if (!object_.is_object()) return;
  // nlohmann::json keeps object keys sorted by default, so the member reported is the first
  // unknown one in that order.
  for (const auto& [key, value] : object_.items()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) {
      Fail(key, "unknown member");
      return;
    }
  }
}

void JsonReader::Fail(std::string_view name, std::string_view problem) {
  if (!error_) error_ = platform::Errorf("{}: {}", Where(name), problem);
}

void JsonReader::Fail(const platform::Error& error) {
  if (!error_) error_ = error;
}

std::string JsonReader::Where(std::string_view name) const {
  return fmt::format("{}.{}", where_, name);
}

}  // namespace sim::ninja
