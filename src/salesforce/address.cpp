/*
 * Flattens a Salesforce compound address object into one line of text. parseAddress picks the five
 * parts through presentPart, which treats missing, null and empty text alike. It writes each part
 * through partText, which chooses the text form by JSON type.
 */
#include "salesforce/address.h"

#include <string_view>

#include "platform/json.h"
#include "platform/textform.h"

namespace salesforce {

namespace {

using platform::json::Value;

// The part under `key`, or nullptr when it is missing, null or "".
const Value* presentPart(const Value& address, std::string_view key) {
  const auto it = address.find(key);
  if (it == address.end() || it->is_null()) return nullptr;
  // An empty text counts as absent, so it adds neither a blank nor a comma.
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
  return &*it;
}

std::string partText(const Value& part) {
  switch (part.type()) {
    case Value::value_t::string:
      return part.get<std::string>();
    case Value::value_t::boolean:
      return part.get<bool>() ? "true" : "false";
    case Value::value_t::number_float:
      return platform::DoubleText(part.get<double>());
    case Value::value_t::number_integer:
      return platform::ToText(part.get<int64_t>());
    case Value::value_t::number_unsigned:
      return platform::ToText(part.get<uint64_t>());
    default:
      // Lists and objects fall here and come out as their JSON text.
      return platform::json::EncodeValue(part);
  }
}

}  // namespace

std::string parseAddress(const Value& value) {
  if (!value.is_object()) return "";
  const Value* street = presentPart(value, "street");
  const Value* postalCode = presentPart(value, "postalCode");
  const Value* city = presentPart(value, "city");
  const Value* state = presentPart(value, "state");
  const Value* country = presentPart(value, "country");

  std::string text;
  if (street != nullptr) text = partText(*street);
  // Example: street "1 rue X", postalCode "75001", city "Paris" and country "France" give "1 rue
  // X, 75001 Paris, France". Each comma needs text before it and a present part after it.
  if (!text.empty() && (postalCode != nullptr || city != nullptr)) text += ',';
  if (postalCode != nullptr) text += ' ' + partText(*postalCode);
  if (city != nullptr) text += ' ' + partText(*city);
  if (!text.empty() && (state != nullptr || country != nullptr)) text += ',';
  if (state != nullptr) text += ' ' + partText(*state);
  if (country != nullptr) text += ' ' + partText(*country);
  return text;
}

}  // namespace salesforce
