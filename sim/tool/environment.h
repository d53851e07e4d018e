// The environment that points assetsync at the two simulators.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace sim::tool {

using Variables = std::vector<std::pair<std::string, std::string>>;

// The three URL settings (both Salesforce URLs are the simulated Salesforce) and the credentials
// of the scenario's first Salesforce user and first NinjaRMM client. A credential the scenario
// lacks is left out.
Variables JobVariables(const nlohmann::json& scenario, const std::string& salesforce_url,
                       const std::string& ninja_url);

// `parent` ("NAME=value" entries) with `variables` set over it, and LOG_LEVEL set to `log_level`
// unless `parent` gives it a non-empty value.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& parent,
                                          const Variables& variables, const std::string& log_level);

// One "export NAME='value'" line per variable, quoted for a POSIX shell.
std::string ExportLines(const Variables& variables);

}  // namespace sim::tool
