/*
 * Runs the two device queries through one template, which builds the query string and decodes the
 * first page into the report type.
 */
#include "rmmapi/queries.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/url.h"
#include "rmmapi/vars.h"

namespace rmmapi {
namespace {

template <class Report>
platform::Result<Report> query(std::string_view endpoint, std::string_view deviceFilter,
                               int64_t pageSize) {
  std::vector<std::pair<std::string, std::string>> form;
  // Each parameter goes in only when set. EncodeForm sorts them, so filter "class = X" with page
  // size 50 gives "df=class+%3D+X&pageSize=50", and neither gives a bare "?" after the endpoint.
  if (!deviceFilter.empty()) form.emplace_back("df", deviceFilter);
  if (pageSize != 0) form.emplace_back("pageSize", fmt::format("{}", pageSize));
  const std::string path = fmt::format("{}?{}", endpoint, platform::url::EncodeForm(form));
  platform::Result<Report> result;
  // The error comes from request, while the value keeps whatever was decoded.
  result.error = request("GET", path, kNoBody, &result.value);
  return result;
}

}  // namespace

platform::Result<ComputerSystemReport> QueryComputerSystems(std::string_view deviceFilter,
                                                            int64_t pageSize) {
  return query<ComputerSystemReport>("queries/computer-systems", deviceFilter, pageSize);
}

platform::Result<OperatingSystemReport> QueryOperatingSystems(std::string_view deviceFilter,
                                                              int64_t pageSize) {
  return query<OperatingSystemReport>("queries/operating-systems", deviceFilter, pageSize);
}

}  // namespace rmmapi
