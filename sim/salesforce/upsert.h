// Creating and updating records as the REST API does: body checks against the schema, then
// upsert by external id.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "sim/salesforce/store.h"

namespace sim::salesforce {

// Checks the members of `body` (a JSON object) against `table`'s schema and gives their stored
// values by API name. Refuses unknown fields (INVALID_FIELD), read-only ones and `key` itself
// (INVALID_FIELD_FOR_INSERT_UPDATE), values of the wrong kind or size, and lookups to records
// that do not exist (INVALID_CROSS_REFERENCE_KEY). `key` may be nullptr. Failures carry an
// ApiError.
platform::Result<nlohmann::json> ReadBody(const Store& store, const Table& table,
                                          const nlohmann::ordered_json& body, const Field* key);

// Fails with REQUIRED_FIELD_MISSING when `record` lacks a value for a required field.
platform::Error CheckRequired(const Table& table, const Record& record);

struct UpsertAnswer {
  int status = 0;  // 201 created, 200 updated, 300 several matches
  nlohmann::ordered_json body;
  std::string location;  // the created record's URL; empty otherwise
};

// PATCH /services/data/v{api_version}/sobjects/{object}/{field}/{value} with `body`.
// `value` is already percent-decoded. Failures carry an ApiError (404 for an unknown object or
// a field that is no external id, 400 for a bad body).
platform::Result<UpsertAnswer> Upsert(Store& store, std::string_view object, std::string_view field,
                                      std::string_view value, std::string_view body,
                                      std::string_view api_version);

}  // namespace sim::salesforce
