// Every request of a small run made to fail in turn: a 500, a dropped connection, an answer
// that never completes (NinjaRMM only) and a malformed body. Each case checks the exit status
// and fatal line, that nothing is written after a failed write, that no credential reaches
// standard error, and that a clean run afterwards leaves no duplicate behind.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/http.h"
#include "tests/e2e/simulated_services.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Distinctive credentials, so that any trace of them in the log is found.
constexpr char kPassword[] = "pw-Qx7Zr9Lk";
constexpr char kSecurityToken[] = "tok-8Kd2LmVw";
constexpr char kClientSecret[] = "ns-4Hj6PwYt";

constexpr std::chrono::milliseconds kNinjaTimeout{1000};
constexpr std::chrono::milliseconds kHangDelay{2500};

enum class Service { kSalesforce, kNinja };
enum class Fault { kStatus500, kDrop, kNeverCompletes, kMalformed };

constexpr Fault kFaults[] = {Fault::kStatus500, Fault::kDrop, Fault::kNeverCompletes,
                             Fault::kMalformed};

const char* Name(Fault fault) {
  switch (fault) {
    case Fault::kStatus500:
      return "500";
    case Fault::kDrop:
      return "drop";
    case Fault::kNeverCompletes:
      return "hang";
    case Fault::kMalformed:
      return "malformed";
  }
  return "";
}

// What a request is to the run; it decides what its failure must lead to.
enum class Role {
  kSalesforceLogin,
  kNinjaToken,
  kAccountRead,
  kOrganizationList,
  kCustomFieldRead,
  kNinjaWriteReadingAnswer,   // the answer is decoded (organisation creation)
  kNinjaWriteIgnoringAnswer,  // any 2xx is success, the body is not read
  kDeviceRead,
  kAssetUpsert,
};

// One request of the clean run: the fault rule built from it takes exactly that occurrence.
struct Position {
  Service service;
  std::string method;
  std::string path;
  std::string query;  // decoded, as a glob matching only itself
  int occurrence;     // among the requests with the same method, path and query
  Role role;
  std::string label;
  bool linksCreated = false;  // the custom-field write right after an organisation's creation
};

struct Expectation {
  int exitStatus;
  std::string fatal;  // the fatal line's message; empty when the run must end with status 0
  std::string line;   // a line the run must write (error or warn), empty for none
  bool failedWrite;   // nothing may be written after the faulted request
};

bool IsWrite(const sim::Request& request) {
  return request.method != "GET" && request.path != "/ws/oauth/token" &&
         !request.path.starts_with("/services/Soap/");
}

// The decoded query with glob characters replaced by "?", which matches them too.
std::string QueryGlob(const std::string& query) {
  auto [entries, error] = sim::DecodeForm(query);
  std::string decoded;
  if (error) {
    decoded = query;
  } else {
    for (const auto& [name, value] : entries) {
      if (!decoded.empty()) decoded += '&';
      decoded += name + '=' + value;
    }
  }
  for (char& c : decoded) {
    if (c == '*') c = '?';
  }
  return decoded;
}

Role RoleOf(Service service, const sim::Request& request) {
  const std::string& path = request.path;
  if (service == Service::kSalesforce) {
    if (path.starts_with("/services/Soap/")) return Role::kSalesforceLogin;
    if (request.method == "GET") return Role::kAccountRead;
    return Role::kAssetUpsert;
  }
  if (path == "/ws/oauth/token") return Role::kNinjaToken;
  if (path == "/v2/organizations-detailed") return Role::kOrganizationList;
  if (request.method == "GET" && path.ends_with("/custom-fields")) return Role::kCustomFieldRead;
  if (request.method == "GET") return Role::kDeviceRead;
  if (request.method == "POST") return Role::kNinjaWriteReadingAnswer;
  return Role::kNinjaWriteIgnoringAnswer;
}

// Every request of `server`'s journal as a position, in order.
void AddPositions(Service service, const sim::Server& server, std::vector<Position>& out) {
  std::map<std::string, int> seen;
  for (const sim::JournalEntry& entry : server.Journal()) {
    const sim::Request& request = entry.request;
    const std::string query = QueryGlob(request.query);
    const int occurrence = seen[request.method + " " + request.path + "?" + query]++;
    std::string label = std::string(service == Service::kSalesforce ? "SF " : "RMM ") +
                        request.method + " " + request.path;
    if (request.path.ends_with("/query")) {
      label += query.find("Type != 'Client'") != std::string::npos ? " (dead)" : " (active)";
    } else if (request.path.starts_with("/v2/queries/")) {
      const std::size_t filter = query.find("df=");
      if (filter != std::string::npos) label += "?" + query.substr(filter);
    }
    if (occurrence > 0) label += " #" + std::to_string(occurrence + 1);
    const bool linksCreated = !out.empty() && out.back().role == Role::kNinjaWriteReadingAnswer &&
                              request.path.ends_with("/custom-fields");
    out.push_back({service, request.method, request.path, query, occurrence,
                   RoleOf(service, request), std::move(label), linksCreated});
  }
}

sim::FaultRule RuleFor(const Position& position, Fault fault) {
  sim::FaultRule rule;
  rule.method = position.method;
  rule.path = position.path;
  rule.query = position.query;
  rule.skip = position.occurrence;
  switch (fault) {
    case Fault::kStatus500:
      rule.body = R"({"error": "internal"})";
      break;
    case Fault::kDrop:
      rule.action = sim::FaultAction::kDrop;
      break;
    case Fault::kNeverCompletes:
      rule.action = sim::FaultAction::kDelay;
      rule.delay = kHangDelay;
      break;
    case Fault::kMalformed:
      rule.status = 200;
      rule.body = position.role == Role::kSalesforceLogin ? "<soapenv:Envelope><unclosed"
                                                          : R"({"id": 7, "name": [)";
      rule.content_type = position.role == Role::kSalesforceLogin ? "text/xml" : "application/json";
      break;
  }
  return rule;
}

Expectation Expect(const Position& position, Fault fault) {
  constexpr char kPass1[] = "Failed syncing Salesforce to Ninja";
  switch (position.role) {
    case Role::kSalesforceLogin:
      return {1, "Erreur à l'initialisation de Salesforce", "", false};
    case Role::kNinjaToken:
      return {1, "Erreur à l'initialisation de NinjaRMM", "", false};
    case Role::kAccountRead:
      return {0, "", "Failed getting ", false};
    case Role::kOrganizationList:
      return {1, kPass1, "Failed getting ninja organizations", false};
    case Role::kCustomFieldRead:
      return {0, "", "Ninja organization creation skipped, organization index incomplete", false};
    case Role::kNinjaWriteIgnoringAnswer:
      if (fault == Fault::kMalformed) return {0, "", "", false};
      return {1, kPass1, "", true};
    case Role::kNinjaWriteReadingAnswer:
      return {1, kPass1, "", true};
    case Role::kDeviceRead:
      return {0, "", "assetsync - failed getting ", false};
    case Role::kAssetUpsert:
      return {1, "Failed syncing Ninja to Salesforce", "", true};
  }
  return {};
}

// The organisation is created but its link to the account is not written: the next run cannot
// find it and creates the account's organisation again. The create path's two requests allow
// no better; a delayed answer is applied only after the run gave up on it.
bool LeavesUnlinkedOrganization(const Position& position, Fault fault) {
  if (position.role == Role::kNinjaWriteReadingAnswer) return fault == Fault::kNeverCompletes;
  return position.linksCreated && fault != Fault::kNeverCompletes;
}

class FaultMatrix : public SimulatedServices {
 protected:
  // Two active accounts over two query pages (one to update, one to create) and a dead one
  // whose organisation is flagged; organisation 41 has a workstation and a VMware host.
  void StartServices() {
    json salesforce = SalesforceSection({ActiveAccount(kMartin, "Boulangerie Martin"),
                                         ActiveAccount(kDupont, "Garage Dupont"),
                                         DeadAccount(kFermee, "Café fermé")});
    salesforce["users"][0]["password"] = kPassword;
    salesforce["users"][0]["securityToken"] = kSecurityToken;
    salesforce["batchSize"] = 1;
    json ninja = NinjaScenario(
        {Organization(41, "Martin", kMartin, 77), Organization(43, "Café", kFermee, 79)},
        {WithRows(Device(512, 41, 77, "WINDOWS_WORKSTATION", "BM-CAISSE-01")),
         Device(513, 41, 77, "VMWARE_VM_HOST", "ESX-01")});
    ninja["ninja"]["clients"][0]["secret"] = kClientSecret;
    Start(salesforce, ninja);
  }

  RunResult RunWith(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> environment = {
        "LOG_LEVEL=debug", std::string("SALESFORCE_PWD=") + kPassword,
        std::string("SALESFORCE_SECURITY_TOKEN=") + kSecurityToken,
        std::string("NINJA_CLIENT_SECRET=") + kClientSecret};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return Run(environment);
  }

  sim::Server& ServerOf(Service service) const {
    return service == Service::kSalesforce ? salesforce_->server() : ninja_->server();
  }

  // The credentials of this run: the configured ones and the session id and access tokens the
  // services handed out, as their journals show them.
  std::set<std::string> Secrets() const {
    std::set<std::string> secrets = {kPassword, kSecurityToken, kClientSecret};
    for (const sim::Server* server : {&salesforce_->server(), &ninja_->server()}) {
      for (const sim::JournalEntry& entry : server->Journal()) {
        const std::string authorization = entry.request.Header("Authorization");
        if (authorization.starts_with("Bearer ") && authorization.size() > 7) {
          secrets.insert(authorization.substr(7));
        }
      }
    }
    return secrets;
  }

  void ExpectNoSecretIn(const std::string& err) const {
    for (const std::string& secret : Secrets()) {
      EXPECT_THAT(err, Not(HasSubstr(secret))) << "credential in the log";
    }
  }

  // The faulted request's place in its journal, or -1 when the run did not reach it.
  static int FaultedIndex(const std::vector<sim::JournalEntry>& journal, const Position& position) {
    int occurrence = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
      const sim::Request& request = journal[i].request;
      if (request.method != position.method || request.path != position.path ||
          QueryGlob(request.query) != position.query) {
        continue;
      }
      if (occurrence++ == position.occurrence) return static_cast<int>(i);
    }
    return -1;
  }

  // Writes after the faulted request, on its own service and, for a NinjaRMM write, the asset
  // upserts of the second pass.
  std::vector<std::string> WritesAfter(const Position& position) const {
    const auto journal = ServerOf(position.service).Journal();
    const int faulted = FaultedIndex(journal, position);
    std::vector<std::string> writes;
    for (std::size_t i = static_cast<std::size_t>(faulted) + 1; i < journal.size(); ++i) {
      if (IsWrite(journal[i].request)) {
        writes.push_back(journal[i].request.method + " " + journal[i].request.path);
      }
    }
    if (position.service == Service::kNinja) {
      for (const sim::JournalEntry& entry : salesforce_->server().Journal()) {
        if (IsWrite(entry.request)) writes.push_back("SF " + entry.request.path);
      }
    }
    return writes;
  }

  // Waits until a delayed request has been answered, so its effect is in place.
  void AwaitDelayed(const Position& position) const {
    const auto deadline = std::chrono::steady_clock::now() + kHangDelay * 2;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto journal = ServerOf(position.service).Journal();
      const int faulted = FaultedIndex(journal, position);
      if (faulted >= 0 && journal[static_cast<std::size_t>(faulted)].status != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Organisations sharing a name or an account link, and the assets pushed, after a clean run.
  struct Duplicates {
    std::vector<std::string> organizations;
    std::vector<std::string> assets;
  };

  Duplicates FindDuplicates() const {
    Duplicates found;
    std::map<std::string, int> names;
    std::map<std::string, int> links;
    for (const auto& organization : ninja_->state().organizations) {
      if (++names[organization.name] == 2) found.organizations.push_back(organization.name);
      const auto link = organization.custom_fields.find("salesforce");
      if (link != organization.custom_fields.end() && link->is_string() &&
          ++links[link->get<std::string>()] == 2) {
        found.organizations.push_back("link " + link->get<std::string>());
      }
    }
    std::map<std::string, int> assets;
    for (const auto& asset : salesforce_->Assets()) {
      const std::string id = asset.at("ExternalID__c").get<std::string>();
      if (++assets[id] == 2) found.assets.push_back(id);
    }
    return found;
  }

  // Every active account has its organisation, and both devices are assets.
  void ExpectJobDone() const {
    std::set<std::string> linked;
    for (const auto& organization : ninja_->state().organizations) {
      const auto link = organization.custom_fields.find("salesforce");
      if (link != organization.custom_fields.end() && link->is_string()) {
        linked.insert(link->get<std::string>());
      }
    }
    EXPECT_TRUE(linked.contains(kMartin) && linked.contains(kDupont));
    std::set<std::string> assets;
    for (const auto& asset : salesforce_->Assets()) {
      assets.insert(asset.at("ExternalID__c").get<std::string>());
    }
    EXPECT_EQ(assets, (std::set<std::string>{"512", "513"}));
  }

  // Runs one case and returns its cell of the table.
  std::string RunCase(const Position& position, Fault fault) {
    StartServices();
    ServerOf(position.service).AddFault(RuleFor(position, fault));
    std::vector<std::string> extra;
    if (fault == Fault::kNeverCompletes) {
      extra.push_back("ASSETSYNC_TEST_NINJA_TIMEOUT_MS=" + std::to_string(kNinjaTimeout.count()));
    }
    const RunResult result = RunWith(extra);
    const Expectation expected = Expect(position, fault);
    const std::vector<std::string> lines = Lines(result.err);
    const auto* outcome = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = outcome->total_part_count();

    EXPECT_THAT(result.err, Not(HasSubstr("runtime error")));
    EXPECT_THAT(result.err, Not(HasSubstr("AddressSanitizer")));
    EXPECT_EQ(result.exitStatus, expected.exitStatus) << result.err;
    EXPECT_GE(FaultedIndex(ServerOf(position.service).Journal(), position), 0)
        << "the faulted request was not sent";
    const auto fatal = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("FATA ");
    });
    if (expected.fatal.empty()) {
      EXPECT_EQ(fatal, lines.end()) << result.err;
    } else if (fatal == lines.end()) {
      ADD_FAILURE() << "no fatal line\n" << result.err;
    } else {
      // The fatal line is the last one; a multi-line error value continues it, indented.
      EXPECT_THAT(*fatal, HasSubstr("> " + expected.fatal));
      EXPECT_TRUE(std::all_of(fatal + 1, lines.end(), [](const std::string& line) {
        return line.starts_with("  ");
      })) << result.err;
    }
    if (!expected.line.empty()) {
      EXPECT_THAT(result.err, HasSubstr(expected.line));
    }
    if (expected.failedWrite) {
      EXPECT_THAT(WritesAfter(position), IsEmpty());
    }
    ExpectNoSecretIn(result.err);

    // A late read changes nothing; a late write must land before the clean run judges.
    if (fault == Fault::kNeverCompletes && position.method != "GET") AwaitDelayed(position);
    salesforce_->server().ClearFaults();
    ninja_->server().ClearFaults();
    const RunResult clean = RunWith();
    EXPECT_EQ(clean.exitStatus, 0) << clean.err;
    ExpectNoSecretIn(clean.err);
    ExpectJobDone();
    const Duplicates duplicates = FindDuplicates();
    EXPECT_THAT(duplicates.assets, IsEmpty());
    std::string cell = std::to_string(result.exitStatus);
    if (LeavesUnlinkedOrganization(position, fault)) {
      EXPECT_THAT(duplicates.organizations, ::testing::ElementsAre("Garage Dupont"));
      cell += " dup(known)";
    } else {
      EXPECT_THAT(duplicates.organizations, IsEmpty());
    }
    if (!expected.fatal.empty()) cell += " fatal";
    if (outcome->total_part_count() != partsBefore) cell += " FAIL";
    return cell;
  }
};

TEST_F(FaultMatrix, EveryRequestFailingInTurn) {
  StartServices();
  const RunResult first = RunWith();
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  ExpectNoSecretIn(first.err);
  std::vector<Position> positions;
  AddPositions(Service::kSalesforce, salesforce_->server(), positions);
  AddPositions(Service::kNinja, ninja_->server(), positions);

  // Every kind of request of a run is in the clean run.
  std::set<Role> roles;
  for (const Position& position : positions) roles.insert(position.role);
  EXPECT_EQ(roles.size(), 9u);

  std::string table = fmt::format("{:<64}", "request");
  for (const Fault fault : kFaults) table += fmt::format(" | {:<14}", Name(fault));
  table += "\n";
  for (const Position& position : positions) {
    table += fmt::format("{:<64}", position.label);
    for (const Fault fault : kFaults) {
      if (fault == Fault::kNeverCompletes && position.service == Service::kSalesforce) {
        table += fmt::format(" | {:<14}", "-");
        continue;
      }
      SCOPED_TRACE(position.label + " × " + Name(fault));
      table += fmt::format(" | {:<14}", RunCase(position, fault));
    }
    table += "\n";
  }
  std::cout << table;
}

}  // namespace
}  // namespace e2e
