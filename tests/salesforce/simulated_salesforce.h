// A simulated Salesforce org with the session opened on it, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "salesforce/session.h"
#include "sim/salesforce/simulator.h"

namespace salesforce::testing {

inline constexpr char kUser[] = "sync@example.com";
inline constexpr char kPassword[] = "s3cret";
inline constexpr char kToken[] = "TOKEN";
inline constexpr char kClientID[] = "assetsync";

// `accounts` and `batchSize` go into a scenario with the one user above.
inline nlohmann::json Scenario(nlohmann::json accounts, int batchSize = 2000) {
  return {{"batchSize", batchSize},
          {"users", nlohmann::json::array({{{"username", kUser},
                                            {"password", kPassword},
                                            {"securityToken", kToken},
                                            {"clientId", kClientID}}})},
          {"accounts", std::move(accounts)}};
}

class SimulatedSalesforce : public ::testing::Test {
 protected:
  // Starts the org and opens the session on it; the journal is cleared after the login.
  void Open(const nlohmann::json& scenario) {
    auto [started, error] = sim::salesforce::Simulator::FromJson(scenario);
    ASSERT_FALSE(error) << error.text();
    sim_ = std::move(started);
    SetLoginURL(sim_->base_url());
    const platform::Error loginError = Init(kClientID, kUser, kPassword, kToken);
    ASSERT_FALSE(loginError) << loginError.text();
    sim_->server().ClearJournal();
  }

  // Answers the next `times` requests matching `method` and the glob `path` with `status`.
  void Fail(std::string method, std::string path, int status, std::string body, int times = 1) {
    sim::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.status = status;
    rule.body = std::move(body);
    rule.times = times;
    sim_->server().AddFault(std::move(rule));
  }

  std::vector<sim::JournalEntry> Journal() const { return sim_->server().Journal(); }

  std::unique_ptr<sim::salesforce::Simulator> sim_;
};

// Collects the log lines written while alive.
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

}  // namespace salesforce::testing
