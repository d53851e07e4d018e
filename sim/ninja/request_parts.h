// Reading the parts of an API request the handlers share: query parameters, paging, ids and
// the JSON body. Each returns nullopt for input the service refuses with 400.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sim/common/http.h"

namespace sim::ninja {

using QueryParams = std::map<std::string, std::string>;

// The decoded query parameters; a repeated name keeps its last value.
std::optional<QueryParams> ReadQuery(const Request& request);

// A decimal id as paths and queries carry it.
std::optional<std::int64_t> ParseId(std::string_view text);

// "pageSize" (a positive whole number) and "after" (the last id of the previous page).
struct Paging {
  std::size_t page_size = std::numeric_limits<std::size_t>::max();
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
};
std::optional<Paging> ReadPaging(const QueryParams& query);

// The body as one JSON value; trailing blanks and line feeds allowed.
std::optional<nlohmann::json> ReadJsonBody(const Request& request);

}  // namespace sim::ninja
