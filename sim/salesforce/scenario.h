// The "salesforce" section of a scenario file: the org, its users and its records.
//
//   {"orgId": "00D5g000000AsSy", "orgName": "...", "batchSize": 2000, "apiLimit": 15000,
//    "sessionSecondsValid": 7200,
//    "users": [{"username", "password", "securityToken", "clientId", "id", "fullName",
//               "email"}],
//    "accounts": [{"Id", "Name", "Type", "BillingAddress": {"street", "city", ...},
//                  "Contrat_Infogerance_actif__c": true, ...}],
//    "assetSchema": {...}, "assets": [{"Id", "ExternalID__c": "512", "Name": "...", ...}],
//    "latencyMs": 0, "faults": [...]}
// Everything is optional. "latencyMs" and "faults" belong to the shared server.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "sim/salesforce/store.h"

namespace sim::salesforce {

struct User {
  std::string username;
  std::string password;
  std::string security_token;
  std::string client_id;  // when set, a login must name this client id
  std::string id;         // 18 characters
  std::string full_name;
  std::string email;
};

struct Settings {
  std::string org_id;  // 18 characters
  std::string org_name = "Simulated Org";
  std::size_t batch_size = 2000;
  std::int64_t api_limit = 15000;
  int session_seconds_valid = 7200;
  std::vector<User> users;
};

struct Scenario {
  Settings settings;
  Store store;
};

// Reads a "salesforce" section. Errors name the offending member, e.g.
// "salesforce.accounts[2].Contrat_Infogerance_actif__c: ...".
platform::Result<Scenario> ScenarioFromJson(const nlohmann::json& section,
                                            std::string_view where = "salesforce");

// The "salesforce" section of scenario file `path` (an empty object when the file has none).
// A malformed file is reported with its line and column.
platform::Result<nlohmann::json> ReadSection(const std::string& path);

// A record in the form the scenario uses for it (Id first, then the fields that hold a value
// in schema order; an Account's billing parts gathered under "BillingAddress").
nlohmann::ordered_json RecordToJson(const Table& table, const Record& record);

}  // namespace sim::salesforce
