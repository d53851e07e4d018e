// Both simulated services started in-process, and the assetsync binary run against them.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/ninja/simulator.h"
#include "sim/salesforce/simulator.h"
#include "tests/e2e/run_binary.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {

using nlohmann::json;

inline constexpr char kSalesforceUser[] = "sync@example.com";
inline constexpr char kSalesforcePassword[] = "s3cret";
inline constexpr char kNinjaSecret[] = "ninja-secret";

// Salesforce account ids (18 characters, valid suffixes).
inline constexpr char kMartin[] = "0015g00000AbCdEAAV";
inline constexpr char kDupont[] = "0015g00000AbCdFAAV";
inline constexpr char kLeroy[] = "0015g00000AbCdGAAV";
inline constexpr char kFermee[] = "0015g00000AbCdHAAV";
inline constexpr char kOubliee[] = "0015g00000AbCdIAAV";

// The "salesforce" section: the sync user and `accounts`.
inline json SalesforceSection(const std::vector<json>& accounts) {
  return {{"users", json::array({{{"username", kSalesforceUser},
                                  {"password", kSalesforcePassword},
                                  {"securityToken", "TOKEN"},
                                  {"clientId", "assetsync"}}})},
          {"accounts", accounts}};
}

// An active customer with a managed-services contract and a billing address.
inline json ActiveAccount(const std::string& id, const std::string& name) {
  return {{"Id", id},
          {"Name", name},
          {"Type", "Client"},
          {"Contrat_Infogerance_actif__c", true},
          {"BillingAddress",
           {{"street", "12 rue des Lilas"}, {"postalCode", "69003"}, {"city", "Lyon"}}}};
}

// An account without contract.
inline json DeadAccount(const std::string& id, const std::string& name) {
  return {{"Id", id}, {"Name", name}, {"Type", "Client"}};
}

// The template organisation 6 with one location (none when `withLocation` is false).
inline json TemplateOrganization(bool withLocation = true) {
  json organization = {{"id", 6}, {"name", "Modèle client"}, {"nodeApprovalMode", "MANUAL"}};
  organization["locations"] =
      withLocation ? json::array({{{"id", 60}, {"name", "Siège"}}}) : json::array();
  return organization;
}

// An organisation linked to `accountID` (no link when empty), with one location.
inline json Organization(int id, const std::string& name, const json& accountID, int locationID) {
  json organization = {
      {"id", id},
      {"name", name},
      {"description", "ancienne description"},
      {"locations", json::array({{{"id", locationID}, {"name", name + " siège"}}})}};
  if (!accountID.is_null()) organization["customFields"] = {{"salesforce", accountID}};
  return organization;
}

// An approved device of `organizationID`; direct classes get hardware and system rows.
inline json Device(int id, int organizationID, int locationID, const std::string& nodeClass,
                   const std::string& systemName, const std::string& approval = "APPROVED") {
  json device = {{"id", id},
                 {"organizationId", organizationID},
                 {"locationId", locationID},
                 {"nodeClass", nodeClass},
                 {"approvalStatus", approval},
                 {"displayName", systemName + " (affiché)"},
                 {"systemName", systemName},
                 {"lastContact", 1700000000.5}};
  return device;
}

// `device` with its rows in the two queries.
inline json WithRows(json device, bool needsReboot = false) {
  const std::string name = device["systemName"];
  device["computerSystem"] = {{"name", name},
                              {"manufacturer", "Dell Inc."},
                              {"model", "OptiPlex 7090"},
                              {"serialNumber", "SN-" + name},
                              {"domain", "martin.local"}};
  device["operatingSystem"] = {{"name", "Windows 11 Professionnel"}, {"needsReboot", needsReboot}};
  return device;
}

// The "ninja" document: the sync client, the custom-field types, the template organisation
// and `organizations` after it, and `devices`.
inline json NinjaScenario(const std::vector<json>& organizations,
                          const std::vector<json>& devices = {}, bool templateHasLocation = true,
                          const char* salesforceType = "TEXT") {
  json all = json::array({TemplateOrganization(templateHasLocation)});
  for (const json& organization : organizations) all.push_back(organization);
  return {{"ninja",
           {{"clients", json::array({{{"id", "ninja-client"},
                                      {"secret", kNinjaSecret},
                                      {"scopes", {"monitoring", "management"}}}})},
            {"customFieldTypes",
             {{"salesforce", salesforceType},
              {"lienSalesforce", "URL"},
              {"appelClientNecessaire", "CHECKBOX"},
              {"contratCloudComputing", "CHECKBOX"},
              {"contratInfogerance", "CHECKBOX"},
              {"contratCybersecurite", "CHECKBOX"},
              {"contratTelecom", "CHECKBOX"},
              {"suppressionEnAttente", "CHECKBOX"}}},
            {"organizations", std::move(all)},
            {"devices", devices}}}};
}

// The lines of `text`, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Matches a whole log line written as `pattern`, in which only these placeholders vary:
// {ts} a log timestamp, {at} a quoted local date and time, {took} a duration, {line} a line
// number, {any} anything.
inline ::testing::Matcher<std::string> LineLike(const std::string& pattern) {
  static const std::vector<std::pair<std::string, std::string>> kPlaceholders = {
      {"{ts}", "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"},
      {"{at}", "\"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\""},
      {"{took}", "[0-9hm.]*s"},
      {"{line}", "[0-9]+"},
      {"{any}", ".*"},
  };
  std::string regex;
  for (std::size_t i = 0; i < pattern.size();) {
    bool placed = false;
    for (const auto& [name, expression] : kPlaceholders) {
      if (pattern.compare(i, name.size(), name) == 0) {
        regex += expression;
        i += name.size();
        placed = true;
        break;
      }
    }
    if (placed) continue;
    if (std::string_view(".[]{}()\\*+?^$|").find(pattern[i]) != std::string_view::npos) {
      regex += '\\';
    }
    regex += pattern[i++];
  }
  return ::testing::MatchesRegex(regex);
}

// Matches the lines of a text, one pattern of LineLike per line.
inline ::testing::Matcher<std::vector<std::string>> LinesLike(
    const std::vector<std::string>& patterns) {
  std::vector<::testing::Matcher<std::string>> matchers;
  for (const std::string& pattern : patterns) matchers.push_back(LineLike(pattern));
  return ::testing::ElementsAreArray(matchers);
}

// "METHOD path[?query]" of each journal entry, in order, the token requests left out.
inline std::vector<std::string> Calls(const sim::Server& server) {
  std::vector<std::string> calls;
  for (const sim::JournalEntry& entry : server.Journal()) {
    if (entry.request.path == "/ws/oauth/token") continue;
    std::string call = entry.request.method + " " + entry.request.path;
    if (!entry.request.query.empty()) call += "?" + entry.request.query;
    calls.push_back(std::move(call));
  }
  return calls;
}

// The body of the only request "METHOD path" of the journal, parsed.
inline json BodyOf(const sim::Server& server, const std::string& call) {
  json found;
  int count = 0;
  for (const sim::JournalEntry& entry : server.Journal()) {
    if (entry.request.method + " " + entry.request.path != call) continue;
    ++count;
    found = json::parse(entry.request.body);
  }
  EXPECT_EQ(count, 1) << call;
  return found;
}

class SimulatedServices : public ::testing::Test {
 protected:
  // Starts both services from their scenario parts.
  void Start(const json& salesforceSection, const json& ninjaDocument) {
    auto [salesforce, salesforceError] = sim::salesforce::Simulator::FromJson(salesforceSection);
    ASSERT_FALSE(salesforceError) << salesforceError.text();
    salesforce_ = std::move(salesforce);
    auto [ninja, ninjaError] = sim::ninja::Simulator::Start(ninjaDocument);
    ASSERT_FALSE(ninjaError) << ninjaError.text();
    ninja_ = std::move(ninja);
  }

  // The environment of a normal run; an `extra` entry replaces the default of its name.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
    const std::vector<std::string> defaults = {
        "SALESFORCE_LOGIN_URL=" + salesforce_->base_url(),
        "NINJA_BASE_URL=" + ninja_->base_url(),
        "SALESFORCE_CLIENT_ID=assetsync",
        std::string("SALESFORCE_USER=") + kSalesforceUser,
        std::string("SALESFORCE_PWD=") + kSalesforcePassword,
        "SALESFORCE_SECURITY_TOKEN=TOKEN",
        "NINJA_CLIENT_ID=ninja-client",
        std::string("NINJA_CLIENT_SECRET=") + kNinjaSecret,
        "TZ=UTC",
    };
    std::vector<std::string> environment = extra;
    for (const std::string& entry : defaults) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      const bool replaced =
          std::ranges::any_of(extra, [&name](const std::string& e) { return e.starts_with(name); });
      if (!replaced) environment.push_back(entry);
    }
    return environment;
  }

  // Runs assetsync once with `extra` environment entries.
  RunResult Run(const std::vector<std::string>& extra = {}) const {
    RunOptions options;
    options.workingDirectory = dir_.path().string();
    options.environment = Environment(extra);
    RunResult result = runBinary(ASSETSYNC_BINARY, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    return result;
  }

  // Answers the next `times` requests matching `method` and the path glob with `status`.
  static void Answer(sim::Server& server, std::string method, std::string path, int status,
                     std::string body, int times = 1) {
    sim::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.status = status;
    rule.body = std::move(body);
    rule.times = times;
    server.AddFault(std::move(rule));
  }

  // The Salesforce assets by external id.
  std::map<std::string, json> Assets() const {
    std::map<std::string, json> assets;
    for (const auto& asset : salesforce_->Assets()) {
      assets[asset.at("ExternalID__c").get<std::string>()] = json(asset);
    }
    return assets;
  }

  json CustomFields(int organizationID) const {
    const auto organization = ninja_->organization(organizationID);
    EXPECT_TRUE(organization.has_value()) << organizationID;
    return organization ? organization->custom_fields : json();
  }

  ScratchDir dir_;
  std::unique_ptr<sim::salesforce::Simulator> salesforce_;
  std::unique_ptr<sim::ninja::Simulator> ninja_;
};

}  // namespace e2e
