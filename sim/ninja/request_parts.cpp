/*
 * Parses the query string, decimal ids, paging values and the JSON body of a request, each
 * returning nullopt on input the handlers refuse; ReadPaging works on ReadQuery's map and uses
 * ParseId for its numbers.
 */
#include "sim/ninja/request_parts.h"

#include <charconv>

namespace sim::ninja {

std::optional<QueryParams> ReadQuery(const Request& request) {
  auto [entries, error] = DecodeForm(request.query);
  if (error) return std::nullopt;
  QueryParams params;
  for (auto& [name, value] : entries) params[name] = std::move(value);
  return params;
}

std::optional<std::int64_t> ParseId(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars takes a leading minus but no plus or blanks, so "-3" parses while "+3", "3x", ""
  // and values beyond int64 are refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return id;
}

std::optional<Paging> ReadPaging(const QueryParams& query) {
  Paging paging;
  if (const auto it = query.find("pageSize"); it != query.end()) {
    const auto size = ParseId(it->second);
    // A pageSize of 0 or below is refused; when the members are absent, the defaults lift the size
    // limit and start from the lowest ids.
    if (!size || *size <= 0) return std::nullopt;
    paging.page_size = static_cast<std::size_t>(*size);
  }
  if (const auto it = query.find("after"); it != query.end()) {
    const auto after = ParseId(it->second);
    if (!after) return std::nullopt;
    paging.after = *after;
  }
  return paging;
}

std::optional<nlohmann::json> ReadJsonBody(const Request& request) {
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

}  // namespace sim::ninja
