/*
 * Builds the environment for the program under test, and the shell lines that reproduce it.
 * JobVariables takes the simulator URLs plus the first Salesforce user's and first NinjaRMM
 * client's credentials from the scenario JSON, and tolerates sections that are missing or of the
 * wrong type. ChildEnvironment lays those variables over the parent's entries and supplies a
 * default LOG_LEVEL. ExportLines renders the variables for serve to print.
 */
#include "sim/tool/environment.h"

#include <algorithm>
#include <string_view>

namespace sim::tool {
namespace {

using nlohmann::json;

// The first element of list `section[list]`, or an empty object.
json First(const json& scenario, std::string_view section, std::string_view list) {
  // Each level is checked for existence and type. A missing or malformed scenario part yields an
  // empty object, so the AddText calls that follow add nothing instead of throwing.
  const auto part = scenario.find(section);
  if (part == scenario.end() || !part->is_object()) return json::object();
  const auto items = part->find(list);
  if (items == part->end() || !items->is_array() || items->empty()) return json::object();
  return items->front().is_object() ? items->front() : json::object();
}

void AddText(Variables& out, std::string name, const json& record, std::string_view member) {
  const auto value = record.find(member);
  // Only string members are taken; a number or null credential is left out like a missing one.
  if (value != record.end() && value->is_string()) {
    out.emplace_back(std::move(name), value->get<std::string>());
  }
}

// An entry without '=' counts as all name, because find returns npos and substr then runs to the
// end.
std::string_view NameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

Variables JobVariables(const json& scenario, const std::string& salesforce_url,
                       const std::string& ninja_url) {
  Variables out = {{"SALESFORCE_LOGIN_URL", salesforce_url},
                   {"SALESFORCE_LIGHTNING_URL", salesforce_url},
                   {"NINJA_BASE_URL", ninja_url}};
  const json user = First(scenario, "salesforce", "users");
  AddText(out, "SALESFORCE_CLIENT_ID", user, "clientId");
  AddText(out, "SALESFORCE_USER", user, "username");
  AddText(out, "SALESFORCE_PWD", user, "password");
  AddText(out, "SALESFORCE_SECURITY_TOKEN", user, "securityToken");
  const json client = First(scenario, "ninja", "clients");
  AddText(out, "NINJA_CLIENT_ID", client, "id");
  AddText(out, "NINJA_CLIENT_SECRET", client, "secret");
  return out;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& parent,
                                          const Variables& variables,
                                          const std::string& log_level) {
  // A parent entry whose name is among `variables` is dropped, so each of those names appears
  // once, with the simulator's value.
  const auto overridden = [&](std::string_view entry) {
    const std::string_view name = NameOf(entry);
    return std::any_of(variables.begin(), variables.end(),
                       [&](const auto& variable) { return variable.first == name; });
  };
  std::vector<std::string> out;
  bool has_log_level = false;
  for (const std::string& entry : parent) {
    if (overridden(entry)) continue;
    if (NameOf(entry) == "LOG_LEVEL") {
      // The job counts an empty value as unset; so do we.
      if (entry.size() == std::string_view("LOG_LEVEL=").size()) continue;
      has_log_level = true;
    }
    out.push_back(entry);
  }
  // The simulator variables come after all kept parent entries.
  for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
  if (!has_log_level) out.push_back("LOG_LEVEL=" + log_level);
  return out;
}

std::string ExportLines(const Variables& variables) {
  std::string out;
  for (const auto& [name, value] : variables) {
    out += "export " + name + "='";
    // A single quote cannot appear inside single quotes, so it closes the quote, adds an escaped
    // quote and reopens: it's becomes 'it'\''s'.
    for (const char c : value) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += "'\n";
  }
  return out;
}

}  // namespace sim::tool
