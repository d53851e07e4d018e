// Salesforce records: loosely typed field maps bound to the Client that made them, query pages,
// and upsert by external id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/json.h"

namespace crmkit {

class Client;

// A record's object type (API name) and resource URL.
struct SObjectAttributes {
  std::string Type;
  std::string URL;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"type", &SObjectAttributes::Type},
                      Field{"url", &SObjectAttributes::URL}};
  }
};

// What one field of a record holds: a loosely typed JSON value (a null Value is a present JSON
// null), typed attributes, or the client the record belongs to.
using FieldValue = std::variant<platform::json::Value, SObjectAttributes, std::shared_ptr<Client>>;

// The map of an upsert body: names in ascending byte order.
using FieldMap = std::map<std::string, FieldValue>;

// One Salesforce record. Field names are compared exactly. Four keys are bookkeeping and are
// never sent: "__client__", "attributes", "Id" and "ExternalIDField" (the name of the field that
// serves as external id for Upsert). A record is used by one thread at a time.
class SObject {
 public:
  // Stores `value` under `name`, replacing an earlier value; returns the record for chaining.
  SObject& Set(std::string name, FieldValue value);
  // The stored value; nullopt when the key is absent.
  std::optional<FieldValue> InterfaceField(std::string_view name) const;
  // The stored text; empty when the key is absent or holds anything but text.
  std::string StringField(std::string_view name) const;

  // The attributes: a copy of typed ones, or built from the "type" and "url" entries of a
  // decoded map (an entry that is absent or not text gives an empty text); nullopt otherwise.
  std::optional<SObjectAttributes> AttributesField() const;
  // AttributesField().Type, or empty.
  std::string Type() const;
  // Typed attributes with this type: typed ones keep their URL; a decoded map is replaced.
  void setType(std::string typeName);

  // The client stored under "__client__"; nullptr when absent or holding anything else.
  std::shared_ptr<Client> client() const;
  void setClient(std::shared_ptr<Client> owner);

  std::string ExternalIDFieldName() const;  // StringField("ExternalIDField")
  std::string ExternalID() const;           // StringField(ExternalIDFieldName())
  void setID(std::string id);               // stores the text under "Id"

  // The request body: every field but the bookkeeping keys, the external-id field and the
  // read-only fields Salesforce refuses on write.
  FieldMap makeCopy() const;

  // Reads an upsert answer ({"id": ..., "success": ...}) and stores its id under "Id" when it
  // reports success with an id; otherwise fails with "request was unsuccessful".
  platform::Error setIDFromResponseData(std::string_view answer);

  // Creates or updates the record by its external id through its client ("PATCH" of
  // sobjects/TYPE/EXTERNALIDFIELD/EXTERNALID). Returns this record (holding the new "Id" when
  // Salesforce reports one), or nullptr on any failure, which is reported only as a "[crmkit]"
  // line of the basic logger. Must not run at the same time as anything else on the client.
  SObject* Upsert();

  // Every field, bookkeeping included.
  const auto& Fields() const { return fields_; }

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  const FieldValue* Find(std::string_view name) const;

  std::unordered_map<std::string, FieldValue, NameHash, std::equal_to<>> fields_;
};

// One query page.
struct QueryResult {
  std::int64_t TotalSize = 0;
  bool Done = false;           // true on the last page
  std::string NextRecordsURL;  // the next page's locator while Done is false
  std::vector<SObject> Records;

  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"totalSize", &QueryResult::TotalSize},
                      Field{"done", &QueryResult::Done},
                      Field{"nextRecordsUrl", &QueryResult::NextRecordsURL},
                      Field{"records", &QueryResult::Records}};
  }
};

// Decoding hook: a JSON object becomes a record of loosely typed values (numbers as doubles,
// objects as nested maps); null leaves the record as it is.
platform::json::DecodeStatus DecodeJson(const platform::json::Value& value, SObject& out);

}  // namespace crmkit
