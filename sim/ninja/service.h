// The simulated NinjaRMM's request handling: token endpoint, bearer checks, routing and the
// API operations, over a State guarded by one lock. Internal to sim_ninja; tests go through
// Simulator.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/http.h"
#include "sim/ninja/model.h"

namespace sim::ninja {

class Service {
 public:
  explicit Service(State state);

  // Answers one request; safe to call from several threads.
  Response Handle(const Request& request);

  State Snapshot() const;
  // Moves the service's clock, which decides token and cursor expiry, forward.
  void AdvanceClock(std::chrono::seconds by);

  // Path ids of a matched route, in path order.
  using Ids = std::vector<std::int64_t>;

 private:
  using Clock = std::chrono::system_clock;
  struct Token {
    std::vector<std::string> scopes;
    Clock::time_point expires;
  };
  struct Cursor {
    std::vector<nlohmann::json> rows;
    std::size_t offset = 0;
    std::size_t page_size = 0;
    Clock::time_point expires;
  };
  struct Route;
  static const std::vector<Route>& Routes();

  Clock::time_point Now() const;
  std::string RandomHex(std::size_t length);
  Response Failure(int status, std::string_view message);
  Response Invalid() { return Failure(400, "INVALID_ATTRIBUTE_VALUE"); }
  Response OrganizationNotFound() { return Failure(404, "ORGANIZATION_NOT_FOUND"); }

  Response IssueToken(const Request& request);
  std::optional<Response> Authenticate(const Request& request, std::string_view scope);
  Response Dispatch(const Request& request);

  Response ListOrganizationsDetailed(const Request& request, const Ids& ids);
  Response ListOrganizations(const Request& request, const Ids& ids);
  Response GetOrganization(const Request& request, const Ids& ids);
  Response CreateOrganization(const Request& request, const Ids& ids);
  Response UpdateOrganization(const Request& request, const Ids& ids);
  Response GetCustomFields(const Request& request, const Ids& ids);
  Response SetCustomFields(const Request& request, const Ids& ids);
  Response ListLocations(const Request& request, const Ids& ids);
  Response UpdateLocation(const Request& request, const Ids& ids);
  Response ListDevices(const Request& request, const Ids& ids);
  Response QueryComputerSystems(const Request& request, const Ids& ids);
  Response QueryOperatingSystems(const Request& request, const Ids& ids);
  Response Query(const Request& request, nlohmann::json Device::*row);

  mutable std::mutex mutex_;  // guards everything below it
  State state_;
  std::map<std::string, Token> tokens_;
  std::map<std::string, Cursor> cursors_;
  Clock::time_point next_cursor_sweep_{};
  std::chrono::seconds clock_offset_{0};
  std::uint64_t incidents_ = 0;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace sim::ninja
