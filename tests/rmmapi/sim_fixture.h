// A fresh simulated NinjaRMM per test, with the client pointed at it and its state reset.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rmmapi/rmmapi.h"
#include "sim/ninja/simulator.h"

namespace rmmapi_test {

// The secret holds characters the form must escape.
inline constexpr std::string_view kClientID = "cid";
inline constexpr std::string_view kSecret = "s&cret +1";
inline constexpr std::string_view kScope = "monitoring management";
inline constexpr std::string_view kTokenBody =
    "client_id=cid&client_secret=s%26cret+%2B1&grant_type=client_credentials"
    "&scope=monitoring+management";

inline constexpr const char* kScenario = R"({"ninja": {
  "clients": [
    {"id": "cid", "secret": "s&cret +1", "scopes": ["monitoring", "management"],
     "tokenLifetime": 3600},
    {"id": "brief", "secret": "b", "scopes": ["monitoring", "management"], "tokenLifetime": 30}
  ],
  "customFieldTypes": {"salesforce": "TEXT", "contratTelecom": "CHECKBOX",
                       "suppressionEnAttente": "CHECKBOX", "seats": "NUMERIC"},
  "organizations": [
    {"id": 6, "name": "Template", "locations": [{"id": 60, "name": "HQ", "address": "1 Main St"}],
     "policies": [{"nodeRoleId": 1, "policyId": 12}]},
    {"id": 41, "name": "Acme", "description": "old",
     "locations": [{"id": 77, "name": "Site", "address": "2 Side St"}],
     "customFields": {"salesforce": "A1", "contratTelecom": false, "seats": 42}}
  ],
  "devices": [
    {"id": 512, "organizationId": 41, "locationId": 77, "nodeClass": "WINDOWS_WORKSTATION",
     "approvalStatus": "APPROVED", "systemName": "WS1", "lastContact": 1700000000.5,
     "computerSystem": {"manufacturer": "Dell", "serialNumber": "S1"},
     "operatingSystem": {"name": "Windows 11", "needsReboot": true}}
  ]
}})";

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [sim, error] = sim::ninja::Simulator::Start(nlohmann::json::parse(kScenario));
    ASSERT_FALSE(error) << error.text();
    sim_ = std::move(sim);
    rmmapi::SetBaseURL(sim_->base_url());
    rmmapi::testing::ForgetToken();
    rmmapi::testing::SetClock({});
    rmmapi::testing::SetTimeout(std::chrono::seconds(60));
  }

  void TearDown() override {
    rmmapi::testing::ForgetToken();
    rmmapi::testing::SetClock({});
    // A fresh client closes the kept-alive connections, which the simulator would otherwise
    // wait for when it stops.
    rmmapi::testing::SetTimeout(std::chrono::seconds(60));
  }

  void LogIn() { ASSERT_FALSE(rmmapi::Login(kClientID, kSecret, kScope)); }

  std::vector<sim::JournalEntry> Journal() { return sim_->server().Journal(); }

  // The journal without the token requests.
  std::vector<sim::JournalEntry> ApiCalls() {
    std::vector<sim::JournalEntry> calls;
    for (auto& entry : Journal()) {
      if (entry.request.path != "/ws/oauth/token") calls.push_back(std::move(entry));
    }
    return calls;
  }

  std::vector<std::string> TokenBodies() {
    std::vector<std::string> bodies;
    for (const auto& entry : Journal()) {
      if (entry.request.path == "/ws/oauth/token") bodies.push_back(entry.request.body);
    }
    return bodies;
  }

  // The next `times` requests to `path` get this answer instead of the service's.
  void Answer(std::string path, int status, std::string body, int times = 1) {
    sim::FaultRule rule;
    rule.path = std::move(path);
    rule.times = times;
    rule.status = status;
    rule.body = std::move(body);
    sim_->server().AddFault(rule);
  }

  // The next request to `path` meets `action` (a delay of `delay`, a cut answer, ...).
  void Misbehave(std::string path, sim::FaultAction action,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    sim::FaultRule rule;
    rule.path = std::move(path);
    rule.action = action;
    rule.delay = delay;
    sim_->server().AddFault(rule);
  }

  std::unique_ptr<sim::ninja::Simulator> sim_;
};

}  // namespace rmmapi_test
