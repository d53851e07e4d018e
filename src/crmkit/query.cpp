// SOQL queries and new records on a client.
#include <fmt/format.h>

#include <utility>

#include "crmkit/force.h"
#include "platform/url.h"

namespace crmkit {

platform::Result<QueryResult> Client::Query(std::string_view text) {
  // Without a session no request is made.
  if (!isLoggedIn()) return {{}, ErrAuthenticationFailure};
  std::string url;
  // Text that starts with "/services/data", such as a QueryResult's NextRecordsURL, is treated as
  // a ready path and appended to instanceURL_ without escaping. Any other text is SOQL, which is
  // escaped into the q parameter of the query resource or, when useToolingAPI_ is set, of the
  // tooling query resource.
  if (text.starts_with("/services/data")) {
    url = instanceURL_ + std::string(text);
  } else {
    const std::string_view resource = useToolingAPI_ ? "tooling/query" : "query";
    url = fmt::format("{}/services/data/v{}/{}?q={}", instanceURL_, apiVersion_, resource,
                      platform::url::QueryEscape(text));
  }
  auto [body, err] = httpRequest("GET", url, std::nullopt);
  if (err) return {{}, platform::Errorf("HTTP GET request ({}) failed: {}", url, err)};
  QueryResult result;
  if (auto decodeErr = platform::json::Decode(body, result)) return {{}, decodeErr};
  // shared_from_this requires that this Client is owned by a std::shared_ptr. Each decoded record
  // gets the client so that its Upsert can reach it later.
  const std::shared_ptr<Client> self = shared_from_this();
  for (auto& record : result.Records) record.setClient(self);
  return {std::move(result), {}};
}

crmkit::SObject Client::SObject(std::optional<std::string> typeName) {
  crmkit::SObject record;
  // The record holds a shared_ptr to the client, so the client lives at least as long as the
  // record.
  record.setClient(shared_from_this());
  if (typeName) record.setType(std::move(*typeName));
  return record;
}

}  // namespace crmkit
