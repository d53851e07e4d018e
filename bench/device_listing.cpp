#include "bench/device_listing.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace bench {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 6> kClasses = {
    "WINDOWS_WORKSTATION", "WINDOWS_WORKSTATION", "WINDOWS_WORKSTATION", "WINDOWS_SERVER", "MAC",
    "NMS_SWITCH"};

constexpr double kNow = 1733000000.0;

json Device(std::size_t i) {
  const std::string name = fmt::format("LIB-PC-{:03d}", i);
  const double lastContact = kNow - static_cast<double>(i * 37 % 86400) - 0.25;
  return {{"id", 5000 + i},
          {"organizationId", 100},
          {"locationId", 1000 + i % 3},
          {"nodeClass", kClasses[i % kClasses.size()]},
          {"nodeRoleId", 1},
          {"policyId", 12},
          {"approvalStatus", i % 50 == 0 ? "PENDING" : "APPROVED"},
          {"offline", i % 7 == 0},
          {"displayName", name},
          {"systemName", name},
          {"dnsName", fmt::format("lib-pc-{:03d}.lib.local", i)},
          {"netbiosName", name},
          {"created", kNow - 86400.0 * 400 + static_cast<double>(i) + 0.472},
          {"lastContact", lastContact},
          {"lastUpdate", lastContact + 30},
          {"ipAddress", {fmt::format("192.168.{}.{}", i / 250 % 20, i % 250 + 2)}},
          {"publicIp", "91.204.17.33"}};
}

}  // namespace

std::string DeviceListing(std::size_t count) {
  json list = json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(Device(i));
  return list.dump();
}

std::string ComputerSystemPage() {
  const json row = {{"name", "LIB-PC-001"},
                    {"manufacturer", "Dell Inc."},
                    {"model", "OptiPlex 7090"},
                    {"biosSerialNumber", "7XK2J93QLM"},
                    {"serialNumber", "7XK2J93QLM"},
                    {"domain", "lib.local"},
                    {"domainRole", "MEMBER_WORKSTATION"},
                    {"numberOfProcessors", 1},
                    {"totalPhysicalMemory", 17179869184},
                    {"virtualMachine", false},
                    {"chassisType", "DESKTOP"},
                    {"deviceId", 5001},
                    {"timestamp", kNow - 0.5}};
  return json{{"cursor", {{"name", "c1"}, {"offset", 0}, {"count", 1}, {"expires", kNow + 60}}},
              {"results", {row}}}
      .dump();
}

std::string OperatingSystemPage() {
  const json row = {{"manufacturer", "Microsoft Corporation"},
                    {"name", "Windows 11 Professionnel"},
                    {"architecture", "64-bit"},
                    {"lastBootTime", kNow - 86400.125},
                    {"buildNumber", "22631"},
                    {"releaseId", "23H2"},
                    {"servicePackMajorVersion", 0},
                    {"servicePackMinorVersion", 0},
                    {"locale", "fr-FR"},
                    {"language", "fr"},
                    {"needsReboot", true},
                    {"deviceId", 5001},
                    {"timestamp", kNow - 0.5}};
  return json{{"cursor", {{"name", "c2"}, {"offset", 0}, {"count", 1}, {"expires", kNow + 60}}},
              {"results", {row}}}
      .dump();
}

}  // namespace bench
