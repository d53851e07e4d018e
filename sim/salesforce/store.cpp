/*
 * Keeps each object's records in creation order in `records_`, alongside two indexes. `by_id_`
 * maps an id to a position, and `by_external_` maps an external id value to a sorted list of
 * positions. Add and Replace update the record and both indexes together; Index reads the position
 * from `by_id_`, so that entry must exist first. Read shapes a stored record into what a query
 * answers. Store routes object names to its two tables and hands out ids that neither table uses.
 */
#include "sim/salesforce/store.h"

#include <algorithm>
#include <array>
#include <utility>

#include "sim/salesforce/text.h"

namespace sim::salesforce {
namespace {

// Parts of a compound address: the key in the answer and the suffix of the stored field.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAddressParts = {{
    {"city", "City"},
    {"country", "Country"},
    {"geocodeAccuracy", "GeocodeAccuracy"},
    {"latitude", "Latitude"},
    {"longitude", "Longitude"},
    {"postalCode", "PostalCode"},
    {"state", "State"},
    {"street", "Street"},
}};

}  // namespace

// Matches the stored id text exactly, so another length or another letter case finds nothing.
const Record* Table::Find(std::string_view id18) const {
  const auto it = by_id_.find(std::string(id18));
  return it == by_id_.end() ? nullptr : &records_[it->second];
}

// The key lowercases the value, so matching ignores case. The positions are kept sorted, so the
// ids come out in creation order.
std::vector<std::string> Table::FindByExternalId(const Field& field, std::string_view value) const {
  std::vector<std::string> ids;
  const auto it = by_external_.find(ExternalKey(field, value));
  if (it != by_external_.end()) {
    for (std::size_t pos : it->second) ids.push_back(records_[pos].id);
  }
  return ids;
}

void Table::Add(Record record) {
  // The id is mapped before Index runs, because Index looks up the record's position through
  // `by_id_`.
  by_id_.emplace(record.id, records_.size());
  records_.push_back(std::move(record));
  Index(records_.back());
}

void Table::Replace(Record record) {
  // `at` throws std::out_of_range for an unknown id. The stored record is unindexed before it is
  // overwritten; otherwise its old external id values would keep finding it.
  Record& stored = records_[by_id_.at(record.id)];
  Unindex(stored);
  stored = std::move(record);
  Index(stored);
}

// The NUL keeps the field name and the value apart. Field "Code__c" with value "AB" gives
// "Code__c", NUL, "ab".
std::string Table::ExternalKey(const Field& field, std::string_view value) {
  return field.name + '\0' + ToLowerAscii(value);
}

void Table::Index(const Record& record) {
  const std::size_t pos = by_id_.at(record.id);
  for (const Field& field : schema_.fields) {
    const auto it = record.fields.find(field.name);
    // Only string values of external id fields are indexed; null, missing and non-string values
    // are skipped.
    if (!field.external_id || it == record.fields.end() || !it->is_string()) continue;
    auto& positions = by_external_[ExternalKey(field, it->get_ref<const std::string&>())];
    // Inserting at the lower bound keeps each position list in ascending order.
    positions.insert(std::lower_bound(positions.begin(), positions.end(), pos), pos);
  }
}

void Table::Unindex(const Record& record) {
  const std::size_t pos = by_id_.at(record.id);
  for (const Field& field : schema_.fields) {
    const auto it = record.fields.find(field.name);
    if (!field.external_id || it == record.fields.end() || !it->is_string()) continue;
    auto& positions = by_external_[ExternalKey(field, it->get_ref<const std::string&>())];
    // A list that becomes empty stays in the map and simply matches nothing.
    positions.erase(std::remove(positions.begin(), positions.end(), pos), positions.end());
  }
}

nlohmann::ordered_json Table::Read(const Record& record, const Field& field) const {
  if (field.type == FieldType::kId) return record.id;
  if (field.type == FieldType::kAddress) {
    nlohmann::ordered_json address = nlohmann::ordered_json::object();
    bool any = false;
    // Each part is stored as its own field named by prefix plus suffix, so prefix "X" reads
    // "XCity", "XStreet" and so on. A missing part is shown as null.
    for (const auto& [key, suffix] : kAddressParts) {
      const auto it = record.fields.find(field.address_prefix + std::string(suffix));
      const bool present = it != record.fields.end() && !it->is_null();
      address[std::string(key)] = present ? nlohmann::ordered_json(*it) : nullptr;
      any = any || present;
    }
    return any ? address : nullptr;
  }
  const auto it = record.fields.find(field.name);
  if (it != record.fields.end() && !it->is_null()) return *it;
  // A missing or null checkbox reads as false and never as null.
  return field.type == FieldType::kBoolean ? nlohmann::ordered_json(false) : nullptr;
}

Table* Store::Find(std::string_view name) {
  if (EqualsIgnoreCase(name, accounts_.schema().name)) return &accounts_;
  if (EqualsIgnoreCase(name, assets_.schema().name)) return &assets_;
  return nullptr;
}

const Table* Store::Find(std::string_view name) const {
  // Reuses the non-const lookup, which only compares names and changes nothing.
  return const_cast<Store*>(this)->Find(name);
}

std::string Store::NewId(std::string_view key_prefix) {
  std::string id;
  do {
    id = ids_.Next(key_prefix);
  } while (accounts_.Find(id) != nullptr || assets_.Find(id) != nullptr);
  return id;
}

}  // namespace sim::salesforce
