/*
 * Implements CustomFields, its JSON codec hooks and the two organisation custom-field requests.
 * Set and DecodeJson create the optional map on demand, so an absent map stays distinct from a
 * present empty one. DecodeJson of null makes the map absent again, and EncodeJson writes an
 * absent map back as null. IsEmptyJson counts both absent and empty as empty, which is what
 * omit-empty fields test. The two request functions send the map, or decode into one, through
 * request.
 */
#include "rmmapi/custom_fields.h"

#include <fmt/format.h>

#include "platform/textform.h"
#include "rmmapi/records.h"
#include "rmmapi/vars.h"

namespace rmmapi {

using platform::Error;
using platform::json::DecodeStatus;
using platform::json::Value;

void CustomFields::Set(std::string name, Value value) {
  // Creates an empty map first, so setting one field on a default-constructed CustomFields makes
  // it present.
  if (!entries_) entries_.emplace();
  entries_->insert_or_assign(std::move(name), std::move(value));
}

std::string CustomFields::StringField(std::string_view name) const {
  if (!entries_) return "";
  // Finding by string_view needs no temporary std::string because Entries compares with
  // std::less<>.
  const auto it = entries_->find(name);
  if (it == entries_->end()) return "";
  const Value& value = it->second;
  switch (value.type()) {
    // A null entry gives "", just like a missing one, so callers of StringField cannot tell the
    // two apart.
    case Value::value_t::null:
      return "";
    case Value::value_t::string:
      return value.get<std::string>();
    case Value::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Value::value_t::number_float:
      return platform::DoubleText(value.get<double>());
    case Value::value_t::number_integer:
      return fmt::format("{}", value.get<int64_t>());
    case Value::value_t::number_unsigned:
      return fmt::format("{}", value.get<uint64_t>());
    // Arrays, objects and any other kind fall back to the value's compact JSON text.
    default:
      return platform::json::EncodeValue(value);
  }
}

DecodeStatus DecodeJson(const Value& value, CustomFields& out) {
  if (value.is_null()) {
    out.entries_.reset();
    return DecodeStatus::Ok();
  }
  if (!value.is_object()) {
    return DecodeStatus::Mismatch(Error::New("custom fields must be a JSON object"));
  }
  // An object merges into the entries already held: a name present in both is replaced, the others
  // stay, so decoding {"a":1} into a map holding "b" leaves both "a" and "b".
  if (!out.entries_) out.entries_.emplace();
  for (const auto& [name, entry] : value.get_ref<const Value::object_t&>()) {
    out.entries_->insert_or_assign(name, entry);
  }
  return DecodeStatus::Ok();
}

Error EncodeJson(const CustomFields& in, std::string& out) {
  // Only an absent map is written as null; a present map, empty or not, goes to the JSON encoder.
  if (!in.present()) {
    out += "null";
    return {};
  }
  return platform::json::EncodeTo(*in.entries(), out);
}

bool IsEmptyJson(const CustomFields& in) {
  return !in.present() || in.entries()->empty();
}

Error SetOrganizationCustomFields(int64_t organizationID, const CustomFields& fields) {
  // Sends the map as the body; no answer is decoded.
  return request("PATCH", fmt::format("organization/{}/custom-fields", organizationID), fields);
}

Error GetCustomFields(OrganizationDetailed& organization) {
  // Decodes into a fresh local map, so the organisation's Fields is replaced even when the request
  // fails.
  CustomFields fields;
  Error error = request("GET", fmt::format("organization/{}/custom-fields", organization.ID),
                        kNoBody, &fields);
  organization.Fields = std::move(fields);
  return error;
}

}  // namespace rmmapi
