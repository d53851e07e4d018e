/*
 * Builds the field schemas of the two simulated objects: a fixed Account schema, a default
 * Asset_RMM__c schema, and an Asset_RMM__c schema read from or written back to its scenario JSON
 * form. Typed, Text and Checkbox make single fields. FieldFromJson checks one scenario field entry
 * against the four names in kScenarioTypes. AssetSchemaFromJson puts Id first, adds the declared
 * fields in order, rejects duplicate names through the case-insensitive ObjectSchema::Find, and
 * inserts a required Name when none is declared. AssetSchemaToJson walks the fields back into that
 * form, skipping Id.
 */
#include "sim/salesforce/schema.h"

#include <algorithm>
#include <array>
#include <utility>

#include "sim/salesforce/json_read.h"
#include "sim/salesforce/text.h"

namespace sim::salesforce {
namespace {

using nlohmann::json;

// Only name, type and label are set; length, external_id, required, reference_to and
// address_prefix keep Field's defaults (length 255).
Field Typed(std::string name, FieldType type, std::string label) {
  Field field;
  field.name = std::move(name);
  field.type = type;
  field.label = std::move(label);
  return field;
}
// Same as Typed with kText, but with the given length in place of the default 255.
Field Text(std::string name, int length, std::string label) {
  Field field = Typed(std::move(name), FieldType::kText, std::move(label));
  field.length = length;
  return field;
}
Field Checkbox(std::string name, std::string label) {
  return Typed(std::move(name), FieldType::kBoolean, std::move(label));
}

// The only type names a scenario may use. kId, kDouble and kAddress are absent, so a field
// declared in a scenario can never have those types; both reading and writing go through this
// table.
constexpr std::array<std::pair<std::string_view, FieldType>, 4> kScenarioTypes = {{
    {"text", FieldType::kText},
    {"datetime", FieldType::kDateTime},
    {"boolean", FieldType::kBoolean},
    {"lookup", FieldType::kLookup},
}};

// Reverse lookup of kScenarioTypes; a type that is not in the table, such as kDouble or kAddress,
// falls back to "text".
std::string_view ScenarioTypeName(FieldType type) {
  for (const auto& [name, t] : kScenarioTypes) {
    if (t == type) return name;
  }
  return "text";
}

// Checks members in a fixed order and returns the first error, with paths built by Member(where,
// ...). Unknown members are refused before any value is read.
platform::Result<Field> FieldFromJson(const json& value, const std::string& where) {
  if (auto err = ExpectObject(value, where)) return {{}, err};
  if (auto err = RejectUnknownMembers(
          value, {"name", "type", "length", "label", "externalId", "required", "referenceTo"},
          where)) {
    return {{}, err};
  }
  Field field;
  auto [name, name_err] = RequireText(value, "name", where);
  if (name_err) return {{}, name_err};
  field.name = std::move(name);
  // A missing "type" counts as "text". The match below is exact and case-sensitive, so "Text" is
  // refused.
  auto [type_name, type_err] = ReadText(value, "type", where, "text");
  if (type_err) return {{}, type_err};
  const std::string type = std::move(type_name);
  const auto* known = std::find_if(kScenarioTypes.begin(), kScenarioTypes.end(),
                                   [&](const auto& entry) { return entry.first == type; });
  if (known == kScenarioTypes.end()) {
    return {{},
            platform::Errorf("{}: expected one of text, datetime, boolean, lookup",
                             Member(where, "type"))};
  }
  field.type = known->second;
  // The length defaults to 255 and is range-checked for every type, so {"type": "boolean",
  // "length": 0} is refused even though only text fields write a length back.
  auto [length, length_err] = ReadInteger(value, "length", where, 255);
  if (length_err) return {{}, length_err};
  if (length < 1 || length > 131072) {
    return {{}, platform::Errorf("{}: expected 1 to 131072", Member(where, "length"))};
  }
  // The range check above keeps the value within int.
  field.length = static_cast<int>(length);
  auto [label, label_err] = ReadText(value, "label", where, field.name);
  auto [external, external_err] = ReadBoolean(value, "externalId", where, false);
  auto [required, required_err] = ReadBoolean(value, "required", where, false);
  // All four members are read before any error is checked, so when several are bad the first in
  // the order label, externalId, required, referenceTo is reported.
  auto [reference, reference_err] = ReadText(value, "referenceTo", where, std::string(kAccount));
  for (const auto& err : {label_err, external_err, required_err, reference_err}) {
    if (err) return {{}, err};
  }
  // Only lookups check referenceTo. For other types a given referenceTo must still be text, but it
  // is dropped below.
  if (field.type == FieldType::kLookup && reference != kAccount) {
    return {{},
            platform::Errorf("{}: only Account can be looked up", Member(where, "referenceTo"))};
  }
  field.label = std::move(label);
  field.external_id = external;
  field.required = required;
  if (field.type == FieldType::kLookup) field.reference_to = std::move(reference);
  return {std::move(field), {}};
}

}  // namespace

// Linear, case-insensitive search that returns the first match. The pointer refers into `fields`,
// so a later push_back or insert can invalidate it.
const Field* ObjectSchema::Find(std::string_view field_name) const {
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
    return EqualsIgnoreCase(f.name, field_name);
  });
  return it == fields.end() ? nullptr : &*it;
}

// Key prefix "001". BillingAddress is a kAddress compound; its "Billing" prefix ties it to the
// BillingStreet through BillingGeocodeAccuracy fields listed before it.
ObjectSchema AccountSchema() {
  Field address = Typed("BillingAddress", FieldType::kAddress, "Billing Address");
  address.address_prefix = "Billing";
  Field name = Text("Name", 255, "Account Name");
  name.required = true;
  return {std::string(kAccount),
          "001",
          {Typed("Id", FieldType::kId, "Account ID"), name, Text("Type", 255, "Account Type"),
           Text("BillingStreet", 255, "Billing Street"), Text("BillingCity", 40, "Billing City"),
           Text("BillingState", 80, "Billing State/Province"),
           Text("BillingPostalCode", 20, "Billing Zip/Postal Code"),
           Text("BillingCountry", 80, "Billing Country"),
           Typed("BillingLatitude", FieldType::kDouble, "Billing Latitude"),
           Typed("BillingLongitude", FieldType::kDouble, "Billing Longitude"),
           Text("BillingGeocodeAccuracy", 40, "Billing Geocode Accuracy"), address,
           Checkbox("Contrat_Infogerance_actif__c", "Contrat Infogérance actif"),
           Checkbox("Contrat_Cloud_Computing_actif__c", "Contrat Cloud Computing actif"),
           Checkbox("Contrat_Cybersecurite_actif__c", "Contrat Cybersécurité actif"),
           Checkbox("Contrat_Internet_et_Telecom_actif__c", "Contrat Internet et Télécom actif"),
           Checkbox("Supervision_Appel_client_n_cessaire__c",
                    "Supervision : appel client nécessaire")}};
}

// Compte__c looks up Account, Name is required and capped at 80 characters, and ExternalID__c is
// the external id.
ObjectSchema DefaultAssetSchema() {
  Field account = Typed("Compte__c", FieldType::kLookup, "Compte");
  account.reference_to = std::string(kAccount);
  Field name = Text("Name", 80, "Nom de l'asset");
  name.required = true;
  Field external = Text("ExternalID__c", 255, "ExternalID");
  external.external_id = true;
  return {
      std::string(kAssetObject),
      "a0X",
      {Typed("Id", FieldType::kId, "Record ID"), account, name, Text("Domain__c", 255, "Domaine"),
       Typed("LastReport__c", FieldType::kDateTime, "Dernier rapport"),
       Text("Model__c", 255, "Modèle"), Text("OSCategory__c", 255, "Catégorie OS"),
       Text("OSName__c", 255, "Nom OS"), Text("Serial__c", 255, "Numéro de série"),
       Text("Vendor__c", 255, "Fabricant"), Text("Emplacement__c", 255, "Emplacement"),
       Checkbox("Hyperviseur__c", "Hyperviseur"),
       Checkbox("Machine_Virtuelle__c", "Machine virtuelle"), external}};
}

platform::Result<ObjectSchema> AssetSchemaFromJson(const json& value, std::string_view where) {
  const std::string at(where);
  if (auto err = ExpectObject(value, at)) return {{}, err};
  if (auto err = RejectUnknownMembers(value, {"keyPrefix", "fields"}, at)) return {{}, err};
  // Defaults to "a0X". Exactly three characters are required, each passing isalnum: "a0X" passes,
  // "a0" and "a0-" fail. The unsigned char cast keeps isalnum defined for bytes above 127.
  auto [prefix, prefix_err] = ReadText(value, "keyPrefix", at, "a0X");
  if (prefix_err) return {{}, prefix_err};
  if (prefix.size() != 3 || !std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
      })) {
    return {{}, platform::Errorf("{}: expected three letters or digits", Member(at, "keyPrefix"))};
  }
  // Id is always the first field, whatever the scenario lists.
  ObjectSchema schema{
      std::string(kAssetObject), prefix, {Typed("Id", FieldType::kId, "Record ID")}};
  const std::string fields_at = Member(at, "fields");
  const json& fields = value.contains("fields") ? value.at("fields") : json();
  if (auto err = ExpectArray(fields, fields_at)) return {{}, err};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string field_at = Element(fields_at, i);
    auto [field, err] = FieldFromJson(fields[i], field_at);
    if (err) return {{}, err};
    // Find ignores case, so declaring "name" and then "Name" is refused, and so is any field
    // called "id" because it collides with the built-in Id.
    if (schema.Find(field.name) != nullptr) {
      return {{}, platform::Errorf("{}: field {} is declared twice", field_at, field.name)};
    }
    schema.fields.push_back(std::move(field));
  }
  // A Name is inserted at index 1, right after Id, as required text of length 80. A declared Name
  // keeps its own settings, for example not required.
  if (schema.Find("Name") == nullptr) {
    Field name = Text("Name", 80, "Name");
    name.required = true;
    schema.fields.insert(schema.fields.begin() + 1, std::move(name));
  }
  return {std::move(schema), {}};
}

// Id is left out because AssetSchemaFromJson recreates it. "length" is written only for text,
// "externalId" and "required" only when true, and "referenceTo" only for lookups; "label" is
// always written. A Name that was added on reading comes back as an explicit field.
nlohmann::ordered_json AssetSchemaToJson(const ObjectSchema& schema) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::array();
  for (const Field& f : schema.fields) {
    if (f.type == FieldType::kId) continue;
    nlohmann::ordered_json field = {{"name", f.name}, {"type", ScenarioTypeName(f.type)}};
    if (f.type == FieldType::kText) field["length"] = f.length;
    field["label"] = f.label;
    if (f.external_id) field["externalId"] = true;
    if (f.required) field["required"] = true;
    if (f.type == FieldType::kLookup) field["referenceTo"] = f.reference_to;
    fields.push_back(std::move(field));
  }
  return {{"keyPrefix", schema.key_prefix}, {"fields", std::move(fields)}};
}

}  // namespace sim::salesforce
