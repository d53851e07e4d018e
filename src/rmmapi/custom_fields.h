// CustomFields: an organisation's or device's custom-field values by field name, and the two
// operations that read and write an organisation's custom fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json.h"

namespace rmmapi {

struct OrganizationDetailed;

// A map from custom-field name to a loosely typed value (text, number as double, boolean, nested
// object, list, or null for a field present without value). Like the lists of the records it can
// be absent, which is what a default-constructed one is; Empty() makes a present one.
//
// JSON: an object; an absent map is null, and fields marked omit-empty leave out an absent or
// empty map. Entries are written in ascending byte order of their names, none left out.
class CustomFields {
 public:
  using Entries = std::map<std::string, platform::json::Value, std::less<>>;

  CustomFields() = default;
  static CustomFields Empty() { return CustomFields(Entries{}); }

  bool present() const { return entries_.has_value(); }
  // The entries, or nullptr when the map is absent.
  const Entries* entries() const { return entries_ ? &*entries_ : nullptr; }

  // Stores `value` under `name`, replacing an earlier entry. An absent map comes into being.
  void Set(std::string name, platform::json::Value value);

  // A text view of one entry: "" when the map is absent, has no such entry or holds null; a text
  // unchanged; a number in the default number form (42, 0.5, 1.234567e+06, 1e-05); a boolean as
  // true or false; a list or object as its compact JSON text (["a",1], {"k":true}).
  std::string StringField(std::string_view name) const;

  friend bool operator==(const CustomFields&, const CustomFields&) = default;

 private:
  explicit CustomFields(Entries entries) : entries_(std::move(entries)) {}

  std::optional<Entries> entries_;

  friend platform::json::DecodeStatus DecodeJson(const platform::json::Value& value,
                                                 CustomFields& out);
};

// Hooks of the JSON codec. Decoding null makes the map absent; an object adds its entries.
platform::json::DecodeStatus DecodeJson(const platform::json::Value& value, CustomFields& out);
platform::Error EncodeJson(const CustomFields& in, std::string& out);
bool IsEmptyJson(const CustomFields& in);

// PATCH organization/<id>/custom-fields with every entry of `fields` (null when absent). Fields
// not in the map stay as they are on the service.
[[nodiscard]] platform::Error SetOrganizationCustomFields(int64_t organizationID,
                                                          const CustomFields& fields);

// Reads the custom fields of `organization` (by its ID) into its Fields, which is replaced even
// when the request fails, leaving it normally absent.
[[nodiscard]] platform::Error GetCustomFields(OrganizationDetailed& organization);

}  // namespace rmmapi
