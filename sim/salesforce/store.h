// The simulator's records: Accounts and Asset_RMM__c records, each table with its schema.
// Not thread-safe; the service serialises access.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/salesforce/ids.h"
#include "sim/salesforce/schema.h"

namespace sim::salesforce {

struct Record {
  std::string id;  // 18 characters
  // Stored values by API name (as the schema spells it); an absent field is null.
  nlohmann::json fields = nlohmann::json::object();
};

class Table {
 public:
  explicit Table(ObjectSchema schema) : schema_(std::move(schema)) {}

  const ObjectSchema& schema() const { return schema_; }
  // In creation order, which is also the order queries answer in.
  const std::vector<Record>& records() const { return records_; }

  const Record* Find(std::string_view id18) const;
  // Ids of the records whose external id field `field` equals `value` ignoring case, in
  // creation order.
  std::vector<std::string> FindByExternalId(const Field& field, std::string_view value) const;
  // Appends `record`, whose id must be new.
  void Add(Record record);
  // Replaces the record with the same id, which must exist.
  void Replace(Record record);

  // What a query answers for `field` of `record`: the Id, a checkbox as a boolean, a compound
  // address as an object (null when every part is empty), else the stored value or null.
  nlohmann::ordered_json Read(const Record& record, const Field& field) const;

 private:
  ObjectSchema schema_;
  // Index key of an external id value: the field name, a NUL, the value in lower case.
  static std::string ExternalKey(const Field& field, std::string_view value);
  void Index(const Record& record);
  void Unindex(const Record& record);

  std::vector<Record> records_;
  std::unordered_map<std::string, std::size_t> by_id_;
  // Positions in records_ by external id value, so that upserts need no scan.
  std::unordered_map<std::string, std::vector<std::size_t>> by_external_;
};

class Store {
 public:
  Store() : Store(DefaultAssetSchema()) {}
  explicit Store(ObjectSchema asset_schema)
      : accounts_(AccountSchema()), assets_(std::move(asset_schema)) {}

  Table& accounts() { return accounts_; }
  const Table& accounts() const { return accounts_; }
  Table& assets() { return assets_; }
  const Table& assets() const { return assets_; }

  // The table of object `name` (ignoring case), or nullptr.
  Table* Find(std::string_view name);
  const Table* Find(std::string_view name) const;

  // A fresh Id starting with `key_prefix`, unused by any record.
  std::string NewId(std::string_view key_prefix);

 private:
  Table accounts_;
  Table assets_;
  IdGenerator ids_;
};

}  // namespace sim::salesforce
