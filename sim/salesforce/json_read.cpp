/*
 * Checks scenario JSON and reports errors that name the path of the bad member. Member and Element
 * build those paths step by step. The Expect and Reject helpers return an empty Error on success.
 * The Read functions give the fallback when a key is absent and fail when it has the wrong kind.
 */
#include "sim/salesforce/json_read.h"

#include <fmt/format.h>

#include <algorithm>

namespace sim::salesforce {
namespace {

using nlohmann::json;

platform::Error Expected(std::string_view where, std::string_view what) {
  return platform::Errorf("{}: expected {}", where, what);
}

}  // namespace

// Nests with Element, e.g. Element(Member("salesforce", "users"), 1) gives "salesforce.users[1]".
std::string Member(std::string_view where, std::string_view key) {
  return fmt::format("{}.{}", where, key);
}

std::string Element(std::string_view where, std::size_t index) {
  return fmt::format("{}[{}]", where, index);
}

platform::Error ExpectObject(const json& value, std::string_view where) {
  return value.is_object() ? platform::Error() : Expected(where, "an object");
}

platform::Error ExpectArray(const json& value, std::string_view where) {
  return value.is_array() ? platform::Error() : Expected(where, "a list");
}

platform::Error RejectUnknownMembers(const json& object,
                                     std::initializer_list<std::string_view> known,
                                     std::string_view where) {
  // nlohmann::json keeps object keys sorted, so the error names the alphabetically first unknown
  // key.
  for (const auto& [key, unused] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      return platform::Errorf("{}: unknown member", Member(where, key));
    }
  }
  return {};
}

platform::Result<std::string> ReadText(const json& object, std::string_view key,
                                       std::string_view where, std::string fallback) {
  const auto it = object.find(key);
  // A member that is present but null counts as the wrong kind, not as absent.
  if (it == object.end()) return {std::move(fallback), {}};
  if (!it->is_string()) return {{}, Expected(Member(where, key), "a text")};
  return {it->get<std::string>(), {}};
}

platform::Result<std::string> RequireText(const json& object, std::string_view key,
                                          std::string_view where) {
  // An absent key fails here, so the empty fallback passed on is never returned.
  if (!object.contains(key)) return {{}, Expected(Member(where, key), "a text")};
  return ReadText(object, key, where, {});
}

platform::Result<std::int64_t> ReadInteger(const json& object, std::string_view key,
                                           std::string_view where, std::int64_t fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return {fallback, {}};
  // Floating-point values such as 1.0 are rejected, even when they are whole numbers.
  if (!it->is_number_integer()) return {{}, Expected(Member(where, key), "an integer")};
  return {it->get<std::int64_t>(), {}};
}

platform::Result<bool> ReadBoolean(const json& object, std::string_view key, std::string_view where,
                                   bool fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return {fallback, {}};
  if (!it->is_boolean()) return {{}, Expected(Member(where, key), "true or false")};
  return {it->get<bool>(), {}};
}

}  // namespace sim::salesforce
