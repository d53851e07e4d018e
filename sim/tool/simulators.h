// Both simulators started from one scenario file, and what the tool reads from them.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/error.h"
#include "sim/ninja/simulator.h"
#include "sim/salesforce/simulator.h"
#include "sim/tool/summary.h"

namespace sim::tool {

// Reads scenario file `path`: errors name the file, and for malformed JSON the line, the column
// and what was expected; a mistake in a section names the member ("FILE: ninja.devices[3]...").
platform::Result<nlohmann::json> LoadScenario(const std::string& path);

// What a simulator's server has counted since it started.
struct ServerCounts {
  std::size_t requests = 0;
  std::size_t connections = 0;  // TCP connections accepted
};

struct Counts {
  ServerCounts ninja;
  ServerCounts salesforce;
};

struct Ports {
  int salesforce = 0;  // 0: any free port
  int ninja = 0;
};

class Simulators {
 public:
  // Starts both on loopback from a scenario LoadScenario accepted. `latency_ms`, when given,
  // replaces the scenario's latency for both. Fails when a port is taken.
  static platform::Result<std::unique_ptr<Simulators>> Start(const nlohmann::json& scenario,
                                                             Ports ports,
                                                             std::optional<int> latency_ms);

  struct Key {
    explicit Key() = default;
  };
  // Use Start.
  explicit Simulators(Key) {}

  std::string salesforce_url() const { return salesforce_->base_url(); }
  std::string ninja_url() const { return ninja_->base_url(); }

  Snapshot TakeSnapshot() const;
  Journals TakeJournals() const;
  void ClearJournals();
  Counts TakeCounts() const;
  // {"ninja": ..., "salesforce": ...}, each simulator's own dump.
  nlohmann::ordered_json Dump() const;

 private:
  std::unique_ptr<ninja::Simulator> ninja_;
  std::unique_ptr<salesforce::Simulator> salesforce_;
};

}  // namespace sim::tool
