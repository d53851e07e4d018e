// Answers a SOQL statement from the store.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "sim/salesforce/store.h"

namespace sim::salesforce {

// Every record `soql` selects, as the REST API renders it: "attributes" {type, url} first,
// then the selected fields in SELECT order under their API names. `api_version` ("51.0") goes
// into the record URLs. Failures carry an ApiError: MALFORMED_QUERY, INVALID_TYPE,
// INVALID_FIELD or INVALID_QUERY_FILTER_OPERATOR, with the service's "ERROR at Row:..:Column:.."
// message.
platform::Result<std::vector<nlohmann::ordered_json>> RunQuery(const Store& store,
                                                               std::string_view soql,
                                                               std::string_view api_version);

}  // namespace sim::salesforce
