/*
 * Builds a running simulated NinjaRMM from a scenario. Start loads the state, reads the server
 * options, creates the Simulator with its Service, then starts a Server whose request handler and
 * dump hook both call the Service through a raw pointer. The accessors each read a Snapshot copy,
 * so their results do not change as later requests arrive.
 */
#include "sim/ninja/simulator.h"

#include "sim/common/scenario_file.h"
#include "sim/ninja/scenario.h"
#include "sim/ninja/service.h"

namespace sim::ninja {

platform::Result<std::unique_ptr<Simulator>> Simulator::Start(const nlohmann::json& scenario,
                                                              ServerOptions options) {
  // A state error is returned before the server options are read.
  auto [state, error] = LoadState(scenario);
  if (error) return {nullptr, error};
  if (auto options_error = ReadServerOptions(scenario["ninja"], "ninja", options)) {
    return {nullptr, options_error};
  }
  // Key can be made only inside Simulator, so the public constructor is usable only from here.
  auto simulator = std::make_unique<Simulator>(Key{}, std::move(state));
  // The lambdas hold this raw pointer, which stays valid because server_ is destroyed before
  // service_.
  Service* service = simulator->service_.get();
  auto [server, start_error] = Server::Start(
      [service](const Request& request) { return service->Handle(request); }, std::move(options));
  if (start_error) return {nullptr, Wrapf(start_error, "simulated NinjaRMM: {}", start_error)};
  simulator->server_ = std::move(server);
  simulator->server_->SetDumpHook([service] { return DumpState(service->Snapshot()); });
  return {std::move(simulator), {}};
}

platform::Result<std::unique_ptr<Simulator>> Simulator::StartFromFile(const std::string& path,
                                                                      ServerOptions options) {
  auto [scenario, error] = ReadScenarioFile(path);
  if (error) return {nullptr, error};
  auto started = Start(scenario, std::move(options));
  if (started.error) {
    // Prefixes the file path, e.g. "scenario.json: ninja.devices[3].organizationId: ...".
    return {nullptr, Wrapf(started.error, "{}: {}", path, started.error)};
  }
  return started;
}

Simulator::Simulator(Key, State state) : service_(std::make_unique<Service>(std::move(state))) {}

Simulator::~Simulator() = default;

State Simulator::state() const {
  return service_->Snapshot();
}

// Copies the whole state, then copies the one organisation out of it. It gives nullopt when the id
// is absent.
std::optional<Organization> Simulator::organization(std::int64_t id) const {
  const State current = service_->Snapshot();
  const Organization* found = current.FindOrganization(id);
  return found == nullptr ? std::nullopt : std::optional<Organization>(*found);
}

nlohmann::json Simulator::Dump() const {
  return DumpState(service_->Snapshot());
}

void Simulator::AdvanceClock(std::chrono::seconds by) {
  service_->AdvanceClock(by);
}

}  // namespace sim::ninja
