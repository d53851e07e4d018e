/*
 * Loads a scenario file, checks its ninja and salesforce sections by reading them as the two
 * simulators would, and starts both simulators from it. LoadScenario is meant to accept a scenario
 * before Simulators::Start uses it. Start builds the ninja simulator, then the Salesforce one, and
 * applies a latency override to both only once both exist. The other methods read each simulator's
 * state, journals and counters, or clear the journals, and return the ninja value paired with the
 * Salesforce one.
 */
#include "sim/tool/simulators.h"

#include <chrono>

#include "sim/common/scenario_file.h"
#include "sim/ninja/scenario.h"
#include "sim/salesforce/scenario.h"

namespace sim::tool {
namespace {

using nlohmann::json;

// A scenario without a "salesforce" member yields an empty object, and that object is what both
// the check and the simulator read.
json SalesforceSection(const json& scenario) {
  return scenario.value("salesforce", json::object());
}

// Reads every section as the simulators will, so that a mistake is reported as one in the file
// and not confused with a failure to start.
platform::Error CheckSections(const json& scenario) {
  if (auto [state, error] = ninja::LoadState(scenario); error) return error;
  ServerOptions options;
  // The same ServerOptions object is filled twice and then discarded; here only the returned error
  // matters.
  if (auto error = ReadServerOptions(scenario["ninja"], "ninja", options)) return error;
  const json salesforce = SalesforceSection(scenario);
  if (auto [read, error] = salesforce::ScenarioFromJson(salesforce); error) return error;
  return ReadServerOptions(salesforce, "salesforce", options);
}

}  // namespace

platform::Result<json> LoadScenario(const std::string& path) {
  auto [scenario, error] = ReadScenarioFile(path);
  if (error) return {{}, error};
  if (!scenario.is_object()) {
    return {{},
            platform::Errorf("{}: expected a JSON object with \"ninja\" and \"salesforce\" "
                             "sections",
                             path)};
  }
  // The section's error is wrapped, and its text gains the file path in front.
  if (auto mistake = CheckSections(scenario)) {
    return {{}, platform::Wrapf(mistake, "{}: {}", path, mistake)};
  }
  return {std::move(scenario), {}};
}

platform::Result<std::unique_ptr<Simulators>> Simulators::Start(const json& scenario, Ports ports,
                                                                std::optional<int> latency_ms) {
  // Only code that can name Key can construct a Simulators. If the Salesforce start fails, the
  // already started ninja simulator is destroyed with its local unique_ptr, and out is discarded.
  auto out = std::make_unique<Simulators>(Key{});
  ServerOptions ninja_options;
  ninja_options.port = ports.ninja;
  auto [ninja, ninja_error] = ninja::Simulator::Start(scenario, ninja_options);
  if (ninja_error) return {nullptr, ninja_error};
  auto [salesforce, salesforce_error] =
      salesforce::Simulator::FromJson(SalesforceSection(scenario), ports.salesforce);
  if (salesforce_error) return {nullptr, salesforce_error};
  out->ninja_ = std::move(ninja);
  out->salesforce_ = std::move(salesforce);
  // Without an override, each server keeps the latency its scenario section gave it.
  if (latency_ms) {
    out->ninja_->server().SetLatency(std::chrono::milliseconds(*latency_ms));
    out->salesforce_->server().SetLatency(std::chrono::milliseconds(*latency_ms));
  }
  return {std::move(out), {}};
}

Snapshot Simulators::TakeSnapshot() const {
  return {ninja_->state(), salesforce_->Assets()};
}

Journals Simulators::TakeJournals() const {
  return {ninja_->server().Journal(), salesforce_->server().Journal()};
}

Counts Simulators::TakeCounts() const {
  return {{ninja_->server().RequestCount(), ninja_->server().ConnectionCount()},
          {salesforce_->server().RequestCount(), salesforce_->server().ConnectionCount()}};
}

void Simulators::ClearJournals() {
  ninja_->server().ClearJournal();
  salesforce_->server().ClearJournal();
}

nlohmann::ordered_json Simulators::Dump() const {
  // The NinjaRMM dump is an unordered document; keep the service order at the top level only.
  nlohmann::ordered_json out;
  // Serialising and re-parsing turns the ninja dump into an ordered_json. Its members keep the
  // sorted key order of the unordered json type.
  out["ninja"] = nlohmann::ordered_json::parse(ninja_->Dump().dump());
  out["salesforce"] = salesforce_->Dump();
  return out;
}

}  // namespace sim::tool
