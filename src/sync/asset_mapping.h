// How the device pass turns NinjaRMM devices into assets: pure rules, no service calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rmmapi/records.h"
#include "salesforce/asset.h"
#include "sync/organizations.h"

namespace syncer {

// Locations by id, gathered from every organisation of an index.
using LocationsByID = std::unordered_map<int64_t, rmmapi::Location>;

// Every location of every organisation of `index`; of two locations sharing an id the first met
// stays (organisations in the map's order, locations in list order).
LocationsByID locationsByID(const OrganizationsByAccountID& index);

// True for the workstation and server classes that become assets on their own.
bool handledDirectly(std::string_view nodeClass);

// The asset of a directly handled device, from its hardware and operating-system rows.
salesforce::Asset directAsset(const rmmapi::Device& device, const rmmapi::ComputerSystem& hardware,
                              const rmmapi::OperatingSystem& system, const std::string& accountID,
                              const LocationsByID& locations);

// Applies the devices that are not handled directly, in order, to `assets`: a Hyper-V host marks
// the first asset then present with its system name as hypervisor, a Hyper-V or VMware guest
// marks it as virtual machine, a VMware host is appended as an ESXi hypervisor asset named by
// its display name. Other classes, and searches that find nothing, change nothing.
void applyDeferred(std::vector<salesforce::Asset>& assets,
                   const std::vector<rmmapi::Device>& deferred, const std::string& accountID,
                   const LocationsByID& locations);

}  // namespace syncer
