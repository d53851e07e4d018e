/*
 * Builds and pushes the assets of each indexed organisation. organizationAssets lists its devices,
 * turns each approved workstation or server into an asset through two per-device queries, and
 * hands the other devices to applyDeferred once all direct assets exist; assetsync then upserts
 * them one by one. The location map is built once for the whole index before the loop, so a
 * location id resolves whichever organisation lists it.
 */
#include "sync/assetsync.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/textform.h"
#include "platform/time.h"
#include "rmmapi/rmmapi.h"
#include "salesforce/asset.h"
#include "sync/asset_mapping.h"

namespace syncer {

namespace {

namespace log = platform::log;
using platform::Error;
using salesforce::Asset;

// The page size passed to both queries; only the first row of each result feeds the asset.
constexpr int64_t kQueryPageSize = 20;

// The asset of a directly handled device, or nothing when a query fails or finds no row.
std::optional<Asset> queryAsset(const rmmapi::Device& device, const std::string& accountID,
                                const LocationsByID& locations) {
  // Both queries filter on the device id: device 42 gives "id eq 42".
  const std::string filter = fmt::format("id eq {}", device.ID);
  const auto [hardware, hardwareError] = rmmapi::QueryComputerSystems(filter, kQueryPageSize);
  if (hardwareError) {
    log::Error("assetsync - failed getting computer systems",
               {{"device", device.ID}, {"error", hardwareError}});
    return std::nullopt;
  }
  if (!hardware.Results || hardware.Results->empty()) {
    log::Warn("assetsync - no computer systems found", {{"device", device.ID}});
    return std::nullopt;
  }
  const auto [system, systemError] = rmmapi::QueryOperatingSystems(filter, kQueryPageSize);
  if (systemError) {
    log::Error("assetsync - failed getting operating systems",
               {{"device", device.ID}, {"error", systemError}});
    return std::nullopt;
  }
  if (!system.Results || system.Results->empty()) {
    log::Warn("assetsync - no operating systems found", {{"device", device.ID}});
    return std::nullopt;
  }
  return directAsset(device, hardware.Results->front(), system.Results->front(), accountID,
                     locations);
}

std::vector<Asset> organizationAssets(const rmmapi::OrganizationDetailed& organization,
                                      const std::string& accountID,
                                      const LocationsByID& locations) {
  auto [devices, error] = rmmapi::ListOrganizationDevices(organization.ID);
  // A listing failure is only logged, and the loop below works on whatever list came back, empty
  // when none did.
  if (error) {
    log::Error("assetsync - failed getting organization devices",
               {{"name", organization.Name}, {"id", organization.ID}, {"error", error}});
  }
  std::vector<Asset> assets;
  std::vector<rmmapi::Device> deferred;
  if (!devices) devices.emplace();
  for (const rmmapi::Device& device : *devices) {
    if (device.ApprovalStatus != "APPROVED") continue;
    if (!handledDirectly(device.NodeClass)) {
      // Kept aside so that every direct asset exists before hosts and guests are matched against
      // it.
      deferred.push_back(device);
      continue;
    }
    // A device whose queries fail or find no row is left out.
    if (std::optional<Asset> asset = queryAsset(device, accountID, locations)) {
      assets.push_back(std::move(*asset));
    }
  }
  applyDeferred(assets, deferred, accountID, locations);
  return assets;
}

}  // namespace

Error assetsync(const OrganizationsByAccountID& index) {
  const platform::Stopwatch watch;
  log::Info("NinjaRMM -> Salesforce sync started",
            {{"at", platform::DateTimeText(platform::Instant::Now())}});
  const LocationsByID locations = locationsByID(index);

  // Organisations are visited in the index's order; assets already upserted stay in Salesforce
  // when a later upsert fails.
  for (const auto& [accountID, organization] : index) {
    const std::vector<Asset> assets = organizationAssets(organization, accountID, locations);
    for (const Asset& asset : assets) {
      if (Error error = salesforce::Push(asset)) {
        return platform::Wrapf(error, "impossible de créer l'asset salesforce {}, {}",
                               salesforce::AssetText(asset), error);
      }
    }
    log::Debug("assetsync - pushed assets",
               {{"organization", organization.Name}, {"assets", assets.size()}});
  }

  log::Info("NinjaRMM -> Salesforce", {{"took", platform::DurationText(watch.Elapsed())}});
  return {};
}

}  // namespace syncer
