// Reading scenario JSON with errors that say where the bad member sits ("salesforce.users[1].
// password: expected a text").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace sim::salesforce {

// `where` followed by ".key".
std::string Member(std::string_view where, std::string_view key);
// `where` followed by "[index]".
std::string Element(std::string_view where, std::size_t index);

platform::Error ExpectObject(const nlohmann::json& value, std::string_view where);
platform::Error ExpectArray(const nlohmann::json& value, std::string_view where);
// Fails on the first member of `object` not in `known`, which catches misspelt keys.
platform::Error RejectUnknownMembers(const nlohmann::json& object,
                                     std::initializer_list<std::string_view> known,
                                     std::string_view where);

// The member `key` of `object`, or `fallback` when it is absent; a failure when it has
// another kind (or, for the required form, when it is absent).
platform::Result<std::string> ReadText(const nlohmann::json& object, std::string_view key,
                                       std::string_view where, std::string fallback);
platform::Result<std::string> RequireText(const nlohmann::json& object, std::string_view key,
                                          std::string_view where);
platform::Result<std::int64_t> ReadInteger(const nlohmann::json& object, std::string_view key,
                                           std::string_view where, std::int64_t fallback);
platform::Result<bool> ReadBoolean(const nlohmann::json& object, std::string_view key,
                                   std::string_view where, bool fallback);

}  // namespace sim::salesforce
