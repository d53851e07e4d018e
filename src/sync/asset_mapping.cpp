/*
 * Maps NinjaRMM devices to assets without service calls. directAsset fills an asset from a device
 * and its hardware and operating-system rows, and applyDeferred then uses the remaining devices to
 * mark existing assets or add ESXi ones. Location names come from a map built once over every
 * organisation of the index by locationsByID.
 */
#include "sync/asset_mapping.h"

#include <algorithm>
#include <array>

namespace syncer {

namespace {

using salesforce::Asset;

constexpr std::array<std::string_view, 6> kDirectClasses = {
    "WINDOWS_WORKSTATION", "WINDOWS_SERVER",    "MAC",
    "MAC_SERVER",          "LINUX_WORKSTATION", "LINUX_SERVER"};

// An unknown location id gives an empty name rather than an error.
std::string locationName(const LocationsByID& locations, int64_t locationID) {
  const auto it = locations.find(locationID);
  return it == locations.end() ? std::string() : it->second.Name;
}

// Linear search by exact name; with several equal names only the first is returned.
Asset* firstNamed(std::vector<Asset>& assets, const std::string& name) {
  const auto it = std::ranges::find(assets, name, &Asset::Name);
  return it == assets.end() ? nullptr : &*it;
}

// An ESXi host has no hardware or OS rows here, so model, serial, vendor and domain stay at their
// defaults and the name comes from the display name.
Asset esxiAsset(const rmmapi::Device& host, const std::string& accountID,
                const LocationsByID& locations) {
  Asset asset;
  asset.ID = host.ID;
  asset.AccountID = accountID;
  asset.Name = host.DisplayName;
  asset.LastReport = host.LastContact.instant();
  asset.OSCategory = "VMWARE_VM_HOST";
  asset.OSName = "VMWare ESXi";
  asset.Emplacement = locationName(locations, host.LocationID);
  asset.Hyperviseur = true;
  return asset;
}

}  // namespace

LocationsByID locationsByID(const OrganizationsByAccountID& index) {
  LocationsByID locations;
  for (const auto& [accountID, organization] : index) {
    if (!organization.Locations) continue;
    for (const rmmapi::Location& location : *organization.Locations) {
      locations.try_emplace(location.ID, location);
    }
  }
  return locations;
}

bool handledDirectly(std::string_view nodeClass) {
  return std::ranges::find(kDirectClasses, nodeClass) != kDirectClasses.end();
}

Asset directAsset(const rmmapi::Device& device, const rmmapi::ComputerSystem& hardware,
                  const rmmapi::OperatingSystem& system, const std::string& accountID,
                  const LocationsByID& locations) {
  Asset asset;
  asset.ID = device.ID;
  asset.AccountID = accountID;
  // This system name is what applyDeferred later matches hosts and guests against.
  asset.Name = device.SystemName;
  asset.Domain = hardware.Domain;
  asset.LastReport = device.LastContact.instant();
  asset.Model = hardware.Model;
  asset.OSCategory = device.NodeClass;
  asset.OSName = system.Name;
  asset.Serial = hardware.SerialNumber;
  asset.Vendor = hardware.Manufacturer;
  asset.Emplacement = locationName(locations, device.LocationID);
  asset.RedemarrageNecessaire = system.NeedsReboot;
  return asset;
}

void applyDeferred(std::vector<Asset>& assets, const std::vector<rmmapi::Device>& deferred,
                   const std::string& accountID, const LocationsByID& locations) {
  // Marks apply only to assets already in the vector, which includes ESXi assets appended earlier
  // in this loop.
  for (const rmmapi::Device& device : deferred) {
    const std::string& nodeClass = device.NodeClass;
    if (nodeClass == "HYPERV_VMM_HOST") {
      if (Asset* host = firstNamed(assets, device.SystemName)) host->Hyperviseur = true;
    } else if (nodeClass == "VMWARE_VM_GUEST" || nodeClass == "HYPERV_VMM_GUEST") {
      if (Asset* guest = firstNamed(assets, device.SystemName)) guest->MachineVirtuelle = true;
    } else if (nodeClass == "VMWARE_VM_HOST") {
      assets.push_back(esxiAsset(device, accountID, locations));
    }
  }
}

}  // namespace syncer
