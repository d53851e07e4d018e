#include "sim/common/faults.h"

#include <array>
#include <limits>

#include "sim/common/http.h"

namespace sim {
namespace {

using nlohmann::json;

constexpr std::array<std::pair<std::string_view, FaultAction>, 4> kActions{{
    {"respond", FaultAction::kRespond},
    {"delay", FaultAction::kDelay},
    {"drop", FaultAction::kDrop},
    {"truncate", FaultAction::kTruncate},
}};

platform::Error ReadText(const json& value, std::string_view name, std::string& out) {
  if (!value.is_string()) return platform::Errorf("\"{}\" must be a text", name);
  out = value.get<std::string>();
  return {};
}

platform::Error ReadInt(const json& value, std::string_view name, long long low, long long high,
                        long long& out) {
  if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
    return platform::Errorf("\"{}\" must be a whole number from {} to {}", name, low, high);
  }
  out = value.get<long long>();
  return {};
}

platform::Error ReadAction(const json& value, FaultAction& out) {
  if (value.is_string()) {
    for (const auto& [name, action] : kActions) {
      if (value.get<std::string>() == name) {
        out = action;
        return {};
      }
    }
  }
  return platform::Error::New("\"action\" must be one of respond, delay, drop, truncate");
}

platform::Error ReadMember(const std::string& name, const json& value, FaultRule& rule) {
  long long number = 0;
  platform::Error error;
  if (name == "method") {
    error = ReadText(value, name, rule.method);
  } else if (name == "path") {
    error = ReadText(value, name, rule.path);
  } else if (name == "query") {
    error = ReadText(value, name, rule.query);
  } else if (name == "contentType") {
    error = ReadText(value, name, rule.content_type);
  } else if (name == "action") {
    error = ReadAction(value, rule.action);
  } else if (name == "body") {
    rule.body = value.is_string() ? value.get<std::string>() : value.dump();
  } else if (name == "times") {
    error = ReadInt(value, name, -1, std::numeric_limits<int>::max(), number);
    rule.times = static_cast<int>(number);
  } else if (name == "skip") {
    error = ReadInt(value, name, 0, std::numeric_limits<int>::max(), number);
    rule.skip = static_cast<int>(number);
  } else if (name == "status") {
    error = ReadInt(value, name, 100, 599, number);
    rule.status = static_cast<int>(number);
  } else if (name == "delayMs") {
    error = ReadInt(value, name, 0, std::numeric_limits<int>::max(), number);
    rule.delay = std::chrono::milliseconds(number);
  } else {
    error = platform::Errorf("unknown member \"{}\"", name);
  }
  return error;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view path) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after the last "*": greedy matching with one level of backtracking suffices.
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < path.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == path[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool QueryMatch(std::string_view pattern, std::string_view query) {
  if (pattern == "*") return true;
  auto [entries, error] = DecodeForm(query);
  if (error) return GlobMatch(pattern, query);
  std::string decoded;
  for (const auto& [name, value] : entries) {
    if (!decoded.empty()) decoded += '&';
    decoded += name + '=' + value;
  }
  return GlobMatch(pattern, decoded);
}

platform::Result<FaultRule> FaultRuleFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return {{}, platform::Error::New("a fault rule must be an object")};
  FaultRule rule;
  if (!value.contains("action")) {
    return {{}, platform::Error::New("\"action\" is missing")};
  }
  for (const auto& [name, member] : value.items()) {
    if (auto error = ReadMember(name, member, rule)) return {{}, error};
  }
  return {std::move(rule), {}};
}

}  // namespace sim
