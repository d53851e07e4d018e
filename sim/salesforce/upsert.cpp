/*
 * Carries out a REST upsert by external id. Upsert resolves the table and key field, parses the
 * body and has ReadBody turn each member into its stored value through StoredValue and ReadMember.
 * It then converts the key value from the URL and looks it up. No table is changed until every
 * check has passed. One match is updated, no match creates a record, and several matches answer
 * 300 with their URLs. Errors are ApiFailure values whose status, code and wording follow the
 * service's answers.
 */
#include "sim/salesforce/upsert.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "sim/salesforce/api_error.h"
#include "sim/salesforce/values.h"

namespace sim::salesforce {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

platform::Error NotFound(std::string message) {
  return ApiFailure({404, "NOT_FOUND", std::move(message), {}});
}

platform::Error ParserError(std::string message) {
  return ApiFailure({400, "JSON_PARSER_ERROR", std::move(message), std::vector<std::string>{}});
}

// The service's wording for a body that is not JSON, pointing at the failing byte.
platform::Error Unparsable(std::string_view body, std::size_t byte) {
  const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, body.size());
  const std::size_t newline = at == 0 ? std::string_view::npos : body.rfind('\n', at - 1);
  const auto line =
      1 + std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  const std::size_t column = newline == std::string_view::npos ? at + 1 : at - newline;
  if (at >= body.size()) {
    return ParserError(
        fmt::format("Unexpected end-of-input at [line:{}, column:{}]", line, column));
  }
  const auto c = static_cast<unsigned char>(body[at]);
  return ParserError(fmt::format("Unexpected character ('{}' (code {})) at [line:{}, column:{}]",
                                 static_cast<char>(c), static_cast<int>(c), line, column));
}

platform::Result<ordered_json> ParseBody(std::string_view body) {
  // An empty or whitespace-only body gets its own message instead of a parse error.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return {{},
            ParserError("The HTTP entity body is required, but this request has no entity "
                        "body.")};
  }
  try {
    ordered_json value = ordered_json::parse(body);
    // Arrays and scalars parse as valid JSON but are still refused, since a record needs an
    // object.
    if (!value.is_object()) {
      return {{},
              ParserError(fmt::format("Cannot deserialize instance of sobject from {} value",
                                      value.is_array() ? "START_ARRAY" : "scalar"))};
    }
    return {std::move(value), {}};
  } catch (const ordered_json::parse_error& e) {
    return {{}, Unparsable(body, e.byte)};
  }
}

platform::Error NotWritable(const Field& field) {
  return ApiFailure({400, "INVALID_FIELD_FOR_INSERT_UPDATE",
                     fmt::format("Unable to create/update fields: {}. Please check the security "
                                 "settings of this field and verify that it is read/write for "
                                 "your profile or permission set.",
                                 field.name),
                     std::vector<std::string>{field.name}});
}

// An empty prefix when the referenced object is unknown, which the lookup check in StoredValue
// then lets pass.
std::string_view PrefixOf(const Store& store, const Field& field) {
  const Table* target = store.Find(field.reference_to);
  return target == nullptr ? std::string_view() : target->schema().key_prefix;
}

platform::Result<json> ReadMember(const Store& store, const Field& field, const json& given) {
  auto [value, err] = StoredValue(field, given, PrefixOf(store, field));
  if (err) return {{}, err};
  // Only a non-empty lookup is checked for existence; a null or empty value clears the reference.
  if (field.type == FieldType::kLookup && value.is_string()) {
    const Table* target = store.Find(field.reference_to);
    if (target == nullptr || target->Find(value.get<std::string>()) == nullptr) {
      return {{},
              ApiFailure({400, "INVALID_CROSS_REFERENCE_KEY",
                          fmt::format("{}: invalid cross reference id", field.label),
                          std::vector<std::string>{field.name}})};
    }
  }
  return {std::move(value), {}};
}

ordered_json SaveResult(const std::string& id, bool created) {
  return {{"id", id}, {"success", true}, {"errors", ordered_json::array()}, {"created", created}};
}

std::string RecordUrl(std::string_view api_version, const Table& table, const std::string& id) {
  return fmt::format("/services/data/v{}/sobjects/{}/{}", api_version, table.schema().name, id);
}

}  // namespace

// Members are handled in body order and the first failure is returned. "attributes" is skipped,
// and each value is stored under the schema's spelling of the field name.
platform::Result<json> ReadBody(const Store& store, const Table& table, const ordered_json& body,
                                const Field* key) {
  json stored = json::object();
  for (const auto& [name, given] : body.items()) {
    if (name == "attributes") continue;
    const Field* field = table.schema().Find(name);
    if (field == nullptr) {
      return {{},
              ApiFailure({400, "INVALID_FIELD",
                          fmt::format("No such column '{}' on sobject of type {}", name,
                                      table.schema().name),
                          std::vector<std::string>{}})};
    }
    // The upsert key comes only from the URL, and Id and compound address fields cannot be written
    // at all.
    if (field == key || field->type == FieldType::kId || field->type == FieldType::kAddress) {
      return {{}, NotWritable(*field)};
    }
    auto [value, err] = ReadMember(store, *field, json(given));
    if (err) return {{}, err};
    stored[field->name] = std::move(value);
  }
  return {std::move(stored), {}};
}

platform::Error CheckRequired(const Table& table, const Record& record) {
  std::vector<std::string> missing;
  for (const Field& field : table.schema().fields) {
    // Goes through Read, so a checkbox never counts as missing and an address counts as present
    // when any part is set. Every missing field is listed, in schema order.
    if (field.required && table.Read(record, field).is_null()) missing.push_back(field.name);
  }
  if (missing.empty()) return {};
  return ApiFailure({400, "REQUIRED_FIELD_MISSING",
                     fmt::format("Required fields are missing: [{}]", fmt::join(missing, ", ")),
                     missing});
}

platform::Result<UpsertAnswer> Upsert(Store& store, std::string_view object, std::string_view field,
                                      std::string_view value, std::string_view body,
                                      std::string_view api_version) {
  Table* table = store.Find(object);
  if (table == nullptr) return {{}, NotFound("The requested resource does not exist")};
  const Field* key = table->schema().Find(field);
  if (key == nullptr || !key->external_id) {
    return {{},
            NotFound(fmt::format(
                "Provided external ID field does not exist or is not accessible: {}", field))};
  }
  auto [parsed, parse_err] = ParseBody(body);
  if (parse_err) return {{}, parse_err};
  auto [fields, body_err] = ReadBody(store, *table, parsed, key);
  if (body_err) return {{}, body_err};
  // The key value gets the same type and length checks as a body value, with no reference prefix.
  auto [key_value, key_err] = StoredValue(*key, std::string(value), {});
  if (key_err) return {{}, key_err};

  // Searches with the raw URL value, ignoring case, not with the converted value.
  const std::vector<std::string> matches = table->FindByExternalId(*key, value);
  if (matches.size() > 1) {
    ordered_json urls = ordered_json::array();
    for (const std::string& id : matches) urls.push_back(RecordUrl(api_version, *table, id));
    // Several matches answer 300 with the URL of each record and write nothing.
    return {{300, std::move(urls), {}}, {}};
  }
  const bool created = matches.empty();
  Record record;
  if (created) {
    record.id = store.NewId(table->schema().key_prefix);
    // A new record takes its key value from the URL, since the body may not set it.
    record.fields[key->name] = std::move(key_value);
  } else {
    // An update starts from a copy of the stored record, so fields the body omits keep their
    // values and a null in the body clears one.
    record = *table->Find(matches.front());
  }
  for (auto& [name, stored] : fields.items()) record.fields[name] = stored;
  // Required fields are checked on the merged record, so an update need not repeat values that are
  // already stored.
  if (auto err = CheckRequired(*table, record)) return {{}, err};

  // The id is copied before the record is moved into the table.
  const std::string id = record.id;
  if (created) {
    table->Add(std::move(record));
    return {{201, SaveResult(id, true), RecordUrl(api_version, *table, id)}, {}};
  }
  table->Replace(std::move(record));
  return {{200, SaveResult(id, false), {}}, {}};
}

}  // namespace sim::salesforce
