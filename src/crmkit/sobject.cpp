/*
 * Keeps every part of a record, including its owning client and its attributes, in fields_ under
 * string keys, and reads each part back by checking which FieldValue alternative it holds.
 * Attributes take one of two forms: typed SObjectAttributes after setType, or a decoded JSON map
 * after DecodeJson. AttributesField accepts both. The client sits under "__client__" as a
 * shared_ptr, so the record keeps its Client alive. DecodeJson calls Set for each member, so
 * decoding adds or replaces fields but never removes any already present.
 */
#include "crmkit/sobject.h"

#include <utility>

namespace crmkit {
namespace {

constexpr std::string_view kClientKey = "__client__";
constexpr std::string_view kAttributesKey = "attributes";

// The text held by a decoded map's entry; empty when absent or not text.
std::string EntryText(const platform::json::Value& map, std::string_view key) {
  const auto entry = map.find(key);
  if (entry == map.end() || !entry->is_string()) return {};
  return entry->get<std::string>();
}

}  // namespace

const FieldValue* SObject::Find(std::string_view name) const {
  const auto it = fields_.find(name);
  // The transparent NameHash with std::equal_to<> lets find take a string_view without building a
  // std::string. The returned pointer stays valid until the record is destroyed, because Set
  // assigns in place when the key already exists.
  return it == fields_.end() ? nullptr : &it->second;
}

SObject& SObject::Set(std::string name, FieldValue value) {
  fields_.insert_or_assign(std::move(name), std::move(value));
  return *this;
}

std::optional<FieldValue> SObject::InterfaceField(std::string_view name) const {
  const FieldValue* value = Find(name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

std::string SObject::StringField(std::string_view name) const {
  const FieldValue* value = Find(name);
  const auto* json = value == nullptr ? nullptr : std::get_if<platform::json::Value>(value);
  // A present JSON null, a number, or typed attributes all give the empty text, the same result as
  // an absent key.
  if (json == nullptr || !json->is_string()) return {};
  return json->get<std::string>();
}

std::optional<SObjectAttributes> SObject::AttributesField() const {
  const FieldValue* value = Find(kAttributesKey);
  if (value == nullptr) return std::nullopt;
  if (const auto* typed = std::get_if<SObjectAttributes>(value)) return *typed;
  const auto* map = std::get_if<platform::json::Value>(value);
  // A decoded "attributes" member that is not an object, for example a string, yields nullopt
  // rather than empty attributes.
  if (map == nullptr || !map->is_object()) return std::nullopt;
  return SObjectAttributes{EntryText(*map, "type"), EntryText(*map, "url")};
}

std::string SObject::Type() const {
  std::optional<SObjectAttributes> attributes = AttributesField();
  return attributes ? std::move(attributes->Type) : std::string();
}

void SObject::setType(std::string typeName) {
  SObjectAttributes attributes;
  if (const FieldValue* value = Find(kAttributesKey)) {
    // Only typed attributes pass their URL on; a decoded map is discarded whole, together with its
    // "url".
    if (const auto* typed = std::get_if<SObjectAttributes>(value)) attributes = *typed;
  }
  attributes.Type = std::move(typeName);
  Set(std::string(kAttributesKey), std::move(attributes));
}

std::shared_ptr<Client> SObject::client() const {
  const FieldValue* value = Find(kClientKey);
  const auto* owner = value == nullptr ? nullptr : std::get_if<std::shared_ptr<Client>>(value);
  return owner == nullptr ? nullptr : *owner;
}

void SObject::setClient(std::shared_ptr<Client> owner) {
  Set(std::string(kClientKey), std::move(owner));
}

std::string SObject::ExternalIDFieldName() const {
  return StringField("ExternalIDField");
}

std::string SObject::ExternalID() const {
  // Two lookups: if "ExternalIDField" holds "Code__c" and "Code__c" holds "A-1", the result is
  // "A-1". With no "ExternalIDField", the lookup is for the empty key and gives the empty text
  // unless that key was set.
  return StringField(ExternalIDFieldName());
}

void SObject::setID(std::string id) {
  // The id is stored as JSON text, so StringField("Id") reads it back.
  Set("Id", platform::json::Value(std::move(id)));
}

platform::json::DecodeStatus DecodeJson(const platform::json::Value& value, SObject& out) {
  if (value.is_null()) return platform::json::DecodeStatus::Ok();
  if (!value.is_object()) {
    return platform::json::DecodeStatus::Mismatch(
        platform::Errorf("expected a record object, found {}", value.type_name()));
  }
  // Members are copied as loosely typed Values, including "attributes", which stays a map until
  // setType replaces it.
  for (const auto& [name, field] : value.items()) out.Set(name, field);
  return platform::json::DecodeStatus::Ok();
}

}  // namespace crmkit
