// Device listing and the computer-systems and operating-systems queries of the service.
#include <algorithm>
#include <chrono>

#include "sim/ninja/device_filter.h"
#include "sim/ninja/request_parts.h"
#include "sim/ninja/service.h"

namespace sim::ninja {
namespace {

using nlohmann::json;

// How long a query cursor stays usable.
constexpr std::chrono::minutes kCursorLifetime{10};
// Sweeping expired cursors on every query would make a run quadratic in its queries.
constexpr std::chrono::seconds kCursorSweepInterval{10};

// Milliseconds since the epoch as fractional seconds, e.g. 1500 ms gives 1.5.
double EpochSeconds(std::chrono::system_clock::time_point at) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()) /
         1000.0;
}

}  // namespace

Response Service::ListDevices(const Request& request, const Ids& ids) {
  // ids[0] is the organization; an unknown one is answered before the query string is checked.
  if (state_.FindOrganization(ids[0]) == nullptr) return OrganizationNotFound();
  const auto query = ReadQuery(request);
  const auto paging = query ? ReadPaging(*query) : std::nullopt;
  if (!paging) return Invalid();
  json devices = json::array();
  for (const Device& device : state_.devices) {
    // Checked before each device, so a page size of 0 yields an empty list.
    if (devices.size() == paging->page_size) break;
    // The page holds the first devices of the organization with an id above `after`, in the order
    // state_.devices stores them.
    if (device.organization_id == ids[0] && device.id > paging->after) {
      devices.push_back(device.listing);
    }
  }
  return JsonResponse(200, devices);
}

Response Service::QueryComputerSystems(const Request& request, const Ids&) {
  return Query(request, &Device::computer_system);
}

Response Service::QueryOperatingSystems(const Request& request, const Ids&) {
  return Query(request, &Device::operating_system);
}

Response Service::Query(const Request& request, json Device::*row) {
  const auto query = ReadQuery(request);
  if (!query) return Invalid();
  const Clock::time_point now = Now();
  // Cursors are removed only by this sweep, which runs at most once every ten seconds, so an
  // expired cursor stays usable until the next sweep.
  if (now >= next_cursor_sweep_) {
    std::erase_if(cursors_, [now](const auto& entry) { return entry.second.expires <= now; });
    next_cursor_sweep_ = now + kCursorSweepInterval;
  }

  std::string name;
  if (const auto it = query->find("cursor"); it != query->end()) {
    // A given cursor takes precedence; paging and df are then not read.
    if (!cursors_.contains(it->second)) return Failure(400, "INVALID_CURSOR");
    name = it->second;
  } else {
    const auto paging = ReadPaging(*query);
    if (!paging) return Invalid();
    const auto df = query->find("df");
    auto [filter, error] = DeviceFilter::Parse(df == query->end() ? "" : df->second);
    if (error) return Failure(400, "INVALID_DEVICE_FILTER");
    Cursor cursor;
    // Only the page size is kept; `after` plays no part in a query.
    cursor.page_size = paging->page_size;
    // Testing every device for each "id eq N" query would make a large fleet's run quadratic.
    std::vector<const Device*> candidates;
    // With an id clause the rows come in ascending id order, otherwise in the order of
    // state_.devices.
    if (const auto ids = filter.CandidateIds()) {
      for (const std::int64_t id : *ids) {
        if (const Device* device = state_.FindDevice(id)) candidates.push_back(device);
      }
    } else {
      for (const Device& device : state_.devices) candidates.push_back(&device);
    }
    for (const Device* device : candidates) {
      // Devices whose selected row is null are left out; rows are copied, so later pages show the
      // state at the cursor's creation.
      if (!(device->*row).is_null() && filter.Matches(*device)) {
        cursor.rows.push_back(device->*row);
      }
    }
    name = RandomHex(32);
    cursors_[name] = std::move(cursor);
  }

  Cursor& cursor = cursors_[name];
  // Each use moves the expiry ten minutes past this request.
  cursor.expires = now + kCursorLifetime;
  // offset grows only by count and never passes rows.size(); with 5 rows and page size 2 the pages
  // hold 2, 2 and 1 rows, then 0.
  const std::size_t count = std::min(cursor.page_size, cursor.rows.size() - cursor.offset);
  const auto first = cursor.rows.begin() + static_cast<std::ptrdiff_t>(cursor.offset);
  json results = std::vector<json>(first, first + static_cast<std::ptrdiff_t>(count));
  const json answer = {{"cursor",
                        {{"name", name},
                         {"offset", cursor.offset},
                         {"count", count},
                         {"expires", EpochSeconds(cursor.expires)}}},
                       {"results", std::move(results)}};
  // The answer reports where this page began; the advance serves the next request.
  cursor.offset += count;
  return JsonResponse(200, answer);
}

}  // namespace sim::ninja
