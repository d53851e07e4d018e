// A simulated Salesforce org on loopback for the client's tests, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crmkit/force.h"
#include "platform/log.h"
#include "sim/salesforce/simulator.h"

namespace crmkit::testing {

// One user whose credentials hold every character the login envelope escapes.
inline constexpr char kUser[] = "ops&co@example.com";
inline constexpr char kPassword[] = R"(p&ss<w>'")";
inline constexpr char kToken[] = "T0K&";
inline constexpr char kClientID[] = "assetsync<1>";

// Five accounts served two per page; three of them are active clients.
inline nlohmann::json OrgScenario() {
  return nlohmann::json::parse(R"({
    "batchSize": 2,
    "users": [{"username": "ops&co@example.com", "password": "p&ss<w>'\"",
               "securityToken": "T0K&", "clientId": "assetsync<1>",
               "fullName": "Ops Team", "email": "ops@example.com"}],
    "accounts": [
      {"Name": "Alpha", "Type": "Client", "Contrat_Infogerance_actif__c": true},
      {"Name": "Bravo", "Type": "Client", "Contrat_Cloud_Computing_actif__c": true},
      {"Name": "Charlie", "Type": "Prospect"},
      {"Name": "Delta", "Type": "Client", "Contrat_Cybersecurite_actif__c": true},
      {"Name": "Echo", "Type": "Client"}
    ]})");
}

class SimulatedOrg : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [started, err] = sim::salesforce::Simulator::FromJson(OrgScenario());
    ASSERT_FALSE(err) << err.text();
    sim_ = std::move(started);
  }

  std::string BaseURL() const { return sim_->base_url(); }
  sim::Server& Server() { return sim_->server(); }
  std::vector<sim::JournalEntry> Journal() { return sim_->server().Journal(); }

  // A client with a session on the org, API version 51.0; the journal is cleared after the
  // login.
  std::shared_ptr<Client> LoggedIn() {
    auto client = NewClient(BaseURL(), kClientID, "51.0");
    const platform::Error err = client->LoginPassword(kUser, kPassword, kToken);
    EXPECT_FALSE(err) << err.text();
    Server().ClearJournal();
    return client;
  }

  // Answers the next request matching `method` and `path` with `status` and `body`.
  void Answer(std::string method, std::string path, int status, std::string body,
              std::string contentType = "application/json") {
    sim::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.status = status;
    rule.body = std::move(body);
    rule.content_type = std::move(contentType);
    Server().AddFault(std::move(rule));
  }

  // Applies `action` to the next `times` requests matching `method` and `path`.
  void Fault(std::string method, std::string path, sim::FaultAction action, int times = 1) {
    sim::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.action = action;
    rule.times = times;
    Server().AddFault(std::move(rule));
  }

  std::unique_ptr<sim::salesforce::Simulator> sim_;
};

// Collects the lines written by either logger while alive.
class LogCapture {
 public:
  LogCapture() {
    platform::log::SetSinkForTesting([this](std::string_view line) {
      const std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { platform::log::SetSinkForTesting(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace crmkit::testing
