// What the simulator knows of an object's fields: names, kinds, lengths, labels, external ids.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace sim::salesforce {

enum class FieldType {
  kId,        // the record's own Id
  kText,      // text, text area and picklist values, up to `length` characters
  kBoolean,   // checkbox: never null, false when unset
  kDateTime,  // stored in UTC
  kLookup,    // the Id of a record of `reference_to`
  kDouble,
  kAddress,  // compound of the `{prefix}Street`, `{prefix}City`, ... fields; read only
};

struct Field {
  std::string name;
  FieldType type = FieldType::kText;
  int length = 255;
  std::string label;
  bool external_id = false;
  bool required = false;       // must hold a value once the record is created
  std::string reference_to;    // kLookup: the object looked up
  std::string address_prefix;  // kAddress: "Billing" for BillingAddress
};

struct ObjectSchema {
  std::string name;
  std::string key_prefix;  // first three characters of every record Id
  std::vector<Field> fields;

  // The field whose API name is `name` ignoring case, as SOQL and the REST API match them.
  const Field* Find(std::string_view field_name) const;
};

inline constexpr std::string_view kAccount = "Account";
inline constexpr std::string_view kAssetObject = "Asset_RMM__c";

// The part of Account the job reads: name, type, billing address and the contract checkboxes.
ObjectSchema AccountSchema();
// Asset_RMM__c as the job writes it, with ExternalID__c as its external id.
ObjectSchema DefaultAssetSchema();

// Reads an Asset_RMM__c schema from its scenario form:
//   {"keyPrefix": "a0X", "fields": [{"name", "type": "text|datetime|boolean|lookup",
//     "length", "label", "externalId", "required", "referenceTo"}, ...]}
// Errors name the offending member below `where`.
platform::Result<ObjectSchema> AssetSchemaFromJson(const nlohmann::json& value,
                                                   std::string_view where);

// The scenario form of an asset schema (inverse of AssetSchemaFromJson).
nlohmann::ordered_json AssetSchemaToJson(const ObjectSchema& schema);

}  // namespace sim::salesforce
