// The simulated NinjaRMM: a loopback HTTP service answering the token endpoint and the API
// version 2 operations as the real service does, over state seeded from a scenario.
//
// Tests start one in-process, point the client at base_url(), and read the state, the journal
// and the counts afterwards; fault rules and latency are set through server().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/error.h"
#include "sim/common/server.h"
#include "sim/ninja/model.h"

namespace sim::ninja {

class Service;

class Simulator {
 public:
  // Starts from the "ninja" section of a scenario document. The section's "latencyMs" and
  // "faults" are added to `options`.
  static platform::Result<std::unique_ptr<Simulator>> Start(const nlohmann::json& scenario,
                                                            ServerOptions options = {});
  // The same from a scenario file.
  static platform::Result<std::unique_ptr<Simulator>> StartFromFile(const std::string& path,
                                                                    ServerOptions options = {});

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  // Use Start.
  Simulator(Key, State state);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // "http://127.0.0.1:PORT"; the token endpoint and /v2/ lie below it.
  std::string base_url() const { return server_->base_url(); }
  // Journal, fault rules, latency, counts and dump.
  Server& server() { return *server_; }

  // A copy of the current state.
  State state() const;
  std::optional<Organization> organization(std::int64_t id) const;
  // DumpState of the current state.
  nlohmann::json Dump() const;

  // Moves the simulator's clock forward, e.g. past a token's lifetime.
  void AdvanceClock(std::chrono::seconds by);

 private:
  std::unique_ptr<Service> service_;
  // Declared last so that it stops, and no handler runs, before the service goes away.
  std::unique_ptr<Server> server_;
};

}  // namespace sim::ninja
