/*
 * Builds a Scenario, made of settings and a Store of accounts and assets, from the "salesforce"
 * section of a JSON scenario file, and turns stored records back into scenario-style JSON.
 * ScenarioFromJson refuses unknown members and reads the asset schema first, because the Store is
 * built from it. It then reads settings and users, then adds accounts, then assets; every error
 * names its JSON path through Member and Element. Records pass through ReadBody and CheckRequired.
 * An account's BillingAddress object is spread into Billing* fields on the way in, and
 * RecordToJson gathers them back on the way out.
 */
#include "sim/salesforce/scenario.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "sim/salesforce/ids.h"
#include "sim/salesforce/json_read.h"
#include "sim/salesforce/text.h"
#include "sim/salesforce/upsert.h"
#include "sim/salesforce/values.h"

namespace sim::salesforce {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Used as orgId when the section gives none.
constexpr std::string_view kDefaultOrgId = "00D5g000000AsSy";

// Parts of "BillingAddress" in a scenario, and the suffix of the field each one fills.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAddressParts = {{
    {"street", "Street"},
    {"city", "City"},
    {"state", "State"},
    {"postalCode", "PostalCode"},
    {"country", "Country"},
    {"latitude", "Latitude"},
    {"longitude", "Longitude"},
    {"geocodeAccuracy", "GeocodeAccuracy"},
}};

// The text of an ApiError failure without its code, for scenario messages.
platform::Error At(std::string_view where, const platform::Error& error) {
  // Prefixes the JSON path, so the message reads "path: text".
  return platform::Errorf("{}: {}", where, error.text());
}

// A missing or empty Id gets a fresh one from the store with the table's key prefix. A given Id
// must canonicalise and start with that prefix.
platform::Result<std::string> ReadId(const json& record, const Table& table, std::string_view where,
                                     Store& store) {
  auto [given, err] = ReadText(record, "Id", where, "");
  if (err) return {{}, err};
  if (given.empty()) return {store.NewId(table.schema().key_prefix), {}};
  const auto id = CanonicalId(given);
  if (!id || !id->starts_with(table.schema().key_prefix)) {
    return {{},
            platform::Errorf("{}: expected an Id of {} starting with {}", Member(where, "Id"),
                             table.schema().name, table.schema().key_prefix)};
  }
  // Both tables are searched, and earlier records of the same list are already added, so an Id is
  // refused if it appears twice anywhere across accounts and assets.
  if (store.accounts().Find(*id) != nullptr || store.assets().Find(*id) != nullptr) {
    return {{}, platform::Errorf("{}: Id {} is used twice", Member(where, "Id"), *id)};
  }
  return {*id, {}};
}

// Moves an account's "BillingAddress" parts to the Billing* fields of `body`.
platform::Error FlattenAddress(const json& record, std::string_view where, ordered_json& body) {
  const auto it = record.find("BillingAddress");
  // An absent or null BillingAddress leaves the body unchanged.
  if (it == record.end() || it->is_null()) return {};
  const std::string at = Member(where, "BillingAddress");
  if (auto err = ExpectObject(*it, at)) return err;
  for (const auto& item : it->items()) {
    const std::string& key = item.key();
    const auto* part = std::find_if(kAddressParts.begin(), kAddressParts.end(),
                                    [&](const auto& p) { return p.first == key; });
    // Any part not in kAddressParts fails the whole record. {"city":"Lyon","postalCode":"69001"}
    // becomes BillingCity and BillingPostalCode.
    if (part == kAddressParts.end()) return platform::Errorf("{}: unknown member", Member(at, key));
    body["Billing" + std::string(part->second)] = item.value();
  }
  return {};
}

// Reads one record in four steps: Id, body, field values, required check. It adds the record to
// the table only when all of them pass.
platform::Error AddRecord(const json& value, std::string_view where, Table& table, Store& store) {
  if (auto err = ExpectObject(value, where)) return err;
  auto [id, id_err] = ReadId(value, table, where, store);
  if (id_err) return id_err;
  ordered_json body = ordered_json::object();
  for (const auto& [key, member] : value.items()) {
    // Members are copied first, so a flattened Billing* value written later replaces a same-named
    // member given directly.
    if (key != "Id" && key != "BillingAddress") body[key] = member;
  }
  if (value.contains("BillingAddress") && table.schema().name == kAccount) {
    if (auto err = FlattenAddress(value, where, body)) return err;
  } else if (value.contains("BillingAddress")) {
    // For tables other than accounts, BillingAddress is passed on unchanged for ReadBody to judge.
    body["BillingAddress"] = value.at("BillingAddress");
  }
  auto [fields, err] = ReadBody(store, table, body, nullptr);
  // ReadBody and CheckRequired errors carry no path, so At adds the record's path.
  if (err) return At(where, err);
  Record record{std::move(id), std::move(fields)};
  if (auto missing = CheckRequired(table, record)) return At(where, missing);
  table.Add(std::move(record));
  return {};
}

platform::Error AddRecords(const json& section, std::string_view key, std::string_view where,
                           Table& table, Store& store) {
  // A missing key is not an error. Reading stops at the first failing element, and records added
  // before it stay in the table.
  if (!section.contains(key)) return {};
  const std::string at = Member(where, key);
  const json& list = section.at(key);
  if (auto err = ExpectArray(list, at)) return err;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (auto err = AddRecord(list[i], Element(at, i), table, store)) return err;
  }
  return {};
}

// Only username is required; the other members default to empty.
platform::Result<User> ReadUser(const json& value, std::string_view where, Store& store,
                                const std::vector<User>& earlier) {
  if (auto err = ExpectObject(value, where)) return {{}, err};
  if (auto err = RejectUnknownMembers(
          value, {"username", "password", "securityToken", "clientId", "id", "fullName", "email"},
          where)) {
    return {{}, err};
  }
  User user;
  std::string id;
  for (auto [key, target] : std::initializer_list<std::pair<std::string_view, std::string*>>{
           {"username", &user.username},
           {"password", &user.password},
           {"securityToken", &user.security_token},
           {"clientId", &user.client_id},
           {"id", &id},
           {"fullName", &user.full_name},
           {"email", &user.email}}) {
    auto [text, err] =
        key == "username" ? RequireText(value, key, where) : ReadText(value, key, where, "");
    if (err) return {{}, err};
    *target = std::move(text);
  }
  for (const User& other : earlier) {
    // User names must be unique ignoring case among the users read before this one.
    if (EqualsIgnoreCase(other.username, user.username)) {
      return {{},
              platform::Errorf("{}: user name {} is used twice", Member(where, "username"),
                               user.username)};
    }
  }
  const auto canonical = CanonicalId(id);
  // An empty id skips the check, and a new "005" Id is drawn below.
  if (!id.empty() && (!canonical || !canonical->starts_with("005"))) {
    return {{}, platform::Errorf("{}: expected a user Id starting with 005", Member(where, "id"))};
  }
  user.id = id.empty() ? store.NewId("005") : *canonical;
  // An empty full name or email falls back to the user name.
  if (user.full_name.empty()) user.full_name = user.username;
  if (user.email.empty()) user.email = user.username;
  return {std::move(user), {}};
}

platform::Error ReadSettings(const json& section, std::string_view where, Store& store,
                             Settings& out) {
  // Only an orgId that canonicalises and starts with 00D is accepted.
  auto [org, org_err] = ReadText(section, "orgId", where, std::string(kDefaultOrgId));
  if (org_err) return org_err;
  const auto org_id = CanonicalId(org);
  if (!org_id || !org_id->starts_with("00D")) {
    return platform::Errorf("{}: expected an organisation Id starting with 00D",
                            Member(where, "orgId"));
  }
  out.org_id = *org_id;
  // The default org name is whatever `out` already holds.
  auto [name, name_err] = ReadText(section, "orgName", where, out.org_name);
  auto [batch, batch_err] = ReadInteger(section, "batchSize", where, 2000);
  auto [limit, limit_err] = ReadInteger(section, "apiLimit", where, 15000);
  auto [seconds, seconds_err] = ReadInteger(section, "sessionSecondsValid", where, 7200);
  // All four values are read before any is checked. The first error is returned in the order name,
  // batch size, limit, seconds.
  for (const auto& err : {name_err, batch_err, limit_err, seconds_err}) {
    if (err) return err;
  }
  // Ranges: batchSize 1 to 2000, apiLimit at least 1, sessionSecondsValid 1 to 86400. A batchSize
  // of 0 fails here.
  if (batch < 1 || batch > 2000) {
    return platform::Errorf("{}: expected 1 to 2000", Member(where, "batchSize"));
  }
  if (limit < 1) return platform::Errorf("{}: expected at least 1", Member(where, "apiLimit"));
  if (seconds < 1 || seconds > 86400) {
    return platform::Errorf("{}: expected 1 to 86400", Member(where, "sessionSecondsValid"));
  }
  // These fields are written only after every range check passes. org_id was set earlier.
  out.org_name = std::move(name);
  out.batch_size = static_cast<std::size_t>(batch);
  out.api_limit = limit;
  out.session_seconds_valid = static_cast<int>(seconds);
  if (!section.contains("users")) return {};
  const std::string at = Member(where, "users");
  const json& users = section.at("users");
  if (auto err = ExpectArray(users, at)) return err;
  for (std::size_t i = 0; i < users.size(); ++i) {
    // Each user is checked against those already in out.users, which is how duplicate names are
    // found.
    auto [user, err] = ReadUser(users[i], Element(at, i), store, out.users);
    if (err) return err;
    out.users.push_back(std::move(user));
  }
  return {};
}

}  // namespace

platform::Result<Scenario> ScenarioFromJson(const json& section, std::string_view where) {
  const std::string at(where);
  if (auto err = ExpectObject(section, at)) return {{}, err};
  if (auto err = RejectUnknownMembers(
          section,
          {"orgId", "orgName", "batchSize", "apiLimit", "sessionSecondsValid", "users", "accounts",
           "assetSchema", "assets", "latencyMs", "faults"},
          at)) {
    return {{}, err};
  }
  ObjectSchema schema = DefaultAssetSchema();
  // The Store is built from the schema, so the schema must be settled before anything else is
  // read.
  if (section.contains("assetSchema")) {
    auto [read, err] = AssetSchemaFromJson(section.at("assetSchema"), Member(at, "assetSchema"));
    if (err) return {{}, err};
    schema = std::move(read);
  }
  Scenario scenario{{}, Store(std::move(schema))};
  Store& store = scenario.store;
  if (auto err = ReadSettings(section, at, store, scenario.settings)) return {{}, err};
  if (auto err = AddRecords(section, "accounts", at, store.accounts(), store)) return {{}, err};
  // Accounts are added before assets, so every account is already in the store when asset records
  // are read.
  if (auto err = AddRecords(section, "assets", at, store.assets(), store)) return {{}, err};
  return {std::move(scenario), {}};
}

platform::Result<json> ReadSection(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, platform::Errorf("{}: cannot open the scenario file", path)};
  std::stringstream content;
  content << file.rdbuf();
  json document;
  try {
    document = json::parse(content.str());
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // The exception text is cut to begin at "parse error", keeping the library's own description
    // after the file path.
    const std::size_t start = what.find("parse error");
    return {
        {},
        platform::Errorf("{}: {}", path, start == std::string::npos ? what : what.substr(start))};
  }
  if (!document.is_object()) return {{}, platform::Errorf("{}: expected a JSON object", path)};
  // A file without a "salesforce" member gives an empty object, which ScenarioFromJson reads as
  // all defaults.
  if (!document.contains("salesforce")) return {json::object(), {}};
  return {document.at("salesforce"), {}};
}

// Writes Id first and skips Id-type fields after it. Null values are left out.
ordered_json RecordToJson(const Table& table, const Record& record) {
  ordered_json out = {{"Id", record.id}};
  const std::string_view address_prefix = "Billing";
  const bool account = table.schema().name == kAccount;
  for (const Field& field : table.schema().fields) {
    if (field.type == FieldType::kId) continue;
    const ordered_json value = table.Read(record, field);
    if (value.is_null()) continue;
    if (field.type == FieldType::kAddress) {
      ordered_json parts = ordered_json::object();
      for (const auto& [key, suffix] : kAddressParts) {
        // `at` expects every part key in the address value Read returns, and throws when one is
        // missing. Null parts are dropped.
        const auto& part = value.at(std::string(key));
        if (!part.is_null()) parts[std::string(key)] = part;
      }
      out[field.name] = std::move(parts);
    } else if (!(account && field.name.starts_with(address_prefix))) {
      out[field.name] = value;
    }
  }
  return out;
}

}  // namespace sim::salesforce
