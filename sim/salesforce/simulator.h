// The simulated Salesforce: SOAP partner login, REST query with paging and upsert by external
// id, answering as the service does at API 51.0 (other vNN.0 versions are served too).
//
// Routes:
//   POST /services/Soap/u/{version}                        login (SOAPAction: login, text/xml)
//   GET  /services/data/v{version}/query?q=SOQL            first page of a query
//   GET  /services/data/v{version}/query/{locator}-{n}     next page (nextRecordsUrl)
//   PATCH /services/data/v{version}/sobjects/{Object}/{ExternalIdField}/{value}   upsert
// REST calls need "Authorization: Bearer {sessionId}", count one API call each and carry
// "Sforce-Limit-Info: api-usage=N/LIMIT". The shared server adds the journal, fault rules,
// latency, connection counts and the state dump.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "sim/common/server.h"
#include "sim/salesforce/ids.h"
#include "sim/salesforce/scenario.h"

namespace sim::salesforce {

class Simulator {
 public:
  // Starts on 127.0.0.1:`options.port` (0: any free port) with the org of `scenario`.
  static platform::Result<std::unique_ptr<Simulator>> Start(Scenario scenario,
                                                            ServerOptions options = {});
  // Starts from a "salesforce" scenario section, latency and fault rules included.
  static platform::Result<std::unique_ptr<Simulator>> FromJson(const nlohmann::json& section,
                                                               int port = 0);
  // Starts from the "salesforce" section of scenario file `path`.
  static platform::Result<std::unique_ptr<Simulator>> FromFile(const std::string& path,
                                                               int port = 0);

  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  ~Simulator();

  // "http://127.0.0.1:PORT": the login URL and the instance URL of every session.
  std::string base_url() const;
  // Journal, fault rules, latency, connection count and dump.
  Server& server() { return *server_; }
  const Settings& settings() const { return settings_; }

  // The records in their scenario form (see RecordToJson), in creation order.
  std::vector<nlohmann::ordered_json> Accounts() const;
  std::vector<nlohmann::ordered_json> Assets() const;
  // {"accounts": [...], "assets": [...], "apiUsage": N}
  nlohmann::ordered_json Dump() const;
  // REST calls counted so far.
  std::int64_t ApiUsage() const;
  // Ends every open session, as an expired or revoked session would be.
  void ExpireSessions();

 private:
  struct Session {
    std::size_t user = 0;  // index into settings_.users
    std::chrono::steady_clock::time_point last_use;
  };
  // The records of one query, kept for its next pages.
  struct Cursor {
    std::string locator;
    std::vector<nlohmann::ordered_json> records;
  };
  struct Key {
    explicit Key() = default;
  };

 public:
  // Use Start.
  Simulator(Key, Scenario scenario);

 private:
  Response Handle(const Request& request);
  Response Login(const Request& request, const std::string& version);
  Response Rest(const Request& request, const std::string& version, const std::string& rest);
  Response Query(const Request& request, const std::string& version);
  Response NextPage(const std::string& version, const std::string& locator);
  Response Page(const Cursor& cursor, std::size_t offset, const std::string& version) const;
  Response Upsert(const Request& request, const std::string& version,
                  const std::vector<std::string>& segments);
  // True when the request carries a live session; refreshes it. Caller holds mutex_.
  bool Authorised(const Request& request);
  std::string NewSessionId();

  Settings settings_;

  mutable std::mutex mutex_;  // guards everything below
  Store store_;
  std::unordered_map<std::string, Session> sessions_;
  std::deque<Cursor> cursors_;
  IdGenerator locators_;
  std::mt19937_64 random_;
  std::int64_t api_usage_ = 0;
  std::string base_url_;

  std::unique_ptr<Server> server_;  // last: stops before the state it reads goes away
};

// A fault rule answering matching requests with the service's HTML maintenance page and 503.
FaultRule MaintenanceFault(std::string method = "", std::string path = "*", int times = 1);

}  // namespace sim::salesforce
