#include "sync/asset_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace syncer {
namespace {

using salesforce::Asset;

rmmapi::Location location(int64_t id, std::string name) {
  rmmapi::Location l;
  l.ID = id;
  l.Name = std::move(name);
  return l;
}

rmmapi::OrganizationDetailed organization(int64_t id, std::vector<rmmapi::Location> locations) {
  rmmapi::OrganizationDetailed o;
  o.ID = id;
  o.Locations = std::move(locations);
  return o;
}

rmmapi::Device device(int64_t id, std::string nodeClass, std::string systemName,
                      std::string displayName = "") {
  rmmapi::Device d;
  d.ID = id;
  d.NodeClass = std::move(nodeClass);
  d.SystemName = std::move(systemName);
  d.DisplayName = std::move(displayName);
  d.ApprovalStatus = "APPROVED";
  return d;
}

Asset asset(int64_t id, std::string name) {
  Asset a;
  a.ID = id;
  a.Name = std::move(name);
  return a;
}

TEST(LocationsByID, GathersEveryOrganisationAndKeepsTheFirstOfAnId) {
  OrganizationsByAccountID index;
  index["A1"] =
      organization(41, {location(77, "Siège"), location(78, "Dépôt"), location(77, "Doublon")});
  index["A2"] = organization(42, {location(0, "Principal")});
  index["A3"] = organization(43, {});
  index["A4"] = rmmapi::OrganizationDetailed{};  // no location list at all

  const LocationsByID locations = locationsByID(index);
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_EQ(locations.at(77).Name, "Siège");
  EXPECT_EQ(locations.at(78).Name, "Dépôt");
  EXPECT_EQ(locations.at(0).Name, "Principal");
}

TEST(HandledDirectly, TakesTheSixWorkstationAndServerClassesExactly) {
  for (const char* nodeClass : {"WINDOWS_WORKSTATION", "WINDOWS_SERVER", "MAC", "MAC_SERVER",
                                "LINUX_WORKSTATION", "LINUX_SERVER"}) {
    EXPECT_TRUE(handledDirectly(nodeClass)) << nodeClass;
  }
  for (const char* nodeClass : {"windows_workstation", "WINDOWS_WORKSTATION ", "HYPERV_VMM_HOST",
                                "VMWARE_VM_HOST", "VMWARE_VM_GUEST", "NMS_SWITCH", ""}) {
    EXPECT_FALSE(handledDirectly(nodeClass)) << nodeClass;
  }
}

TEST(DirectAsset, TakesEachFieldFromItsSource) {
  rmmapi::Device d = device(512, "WINDOWS_WORKSTATION", "PC-COMPTA", "Poste compta");
  d.LocationID = 77;
  const platform::Instant lastContact =
      platform::Instant::FromUnix(1700000000, 5, platform::Zone::kUTC);
  d.LastContact = rmmapi::Time(lastContact);
  rmmapi::ComputerSystem hardware;
  hardware.Name = "ignored";
  hardware.Manufacturer = "Dell Inc.";
  hardware.Model = "OptiPlex 7090";
  hardware.SerialNumber = "5XK2L93";
  hardware.BiosSerialNumber = "ignored too";
  hardware.Domain = "corp.example";
  rmmapi::OperatingSystem system;
  system.Name = "Windows 11 Pro";
  system.NeedsReboot = true;

  const Asset got = directAsset(d, hardware, system, "001A1", {{77, location(77, "Siège")}});

  Asset want;
  want.ID = 512;
  want.AccountID = "001A1";
  want.Name = "PC-COMPTA";
  want.Domain = "corp.example";
  want.LastReport = lastContact;
  want.Model = "OptiPlex 7090";
  want.OSCategory = "WINDOWS_WORKSTATION";
  want.OSName = "Windows 11 Pro";
  want.Serial = "5XK2L93";
  want.Vendor = "Dell Inc.";
  want.Emplacement = "Siège";
  want.RedemarrageNecessaire = true;
  EXPECT_EQ(got, want);
}

TEST(DirectAsset, UnknownLocationGivesAnEmptyEmplacement) {
  rmmapi::Device d = device(1, "MAC", "mac");
  d.LocationID = 99;
  EXPECT_EQ(directAsset(d, {}, {}, "A", {{77, location(77, "Siège")}}).Emplacement, "");
}

TEST(ApplyDeferred, HyperVHostAndGuestsMarkTheFirstAssetOfTheirName) {
  std::vector<Asset> assets = {asset(1, "HV01"), asset(2, "VM01"), asset(3, "HV01"),
                               asset(4, "VM02")};
  applyDeferred(assets,
                {device(10, "HYPERV_VMM_HOST", "HV01"), device(11, "HYPERV_VMM_GUEST", "VM01"),
                 device(12, "VMWARE_VM_GUEST", "VM02"), device(13, "HYPERV_VMM_GUEST", "hv01"),
                 device(14, "NMS_SWITCH", "VM01")},
                "A", {});

  ASSERT_EQ(assets.size(), 4u);
  EXPECT_TRUE(assets[0].Hyperviseur);
  EXPECT_FALSE(assets[0].MachineVirtuelle);  // the name comparison is exact
  EXPECT_TRUE(assets[1].MachineVirtuelle);
  EXPECT_FALSE(assets[2].Hyperviseur);  // only the first of two names
  EXPECT_TRUE(assets[3].MachineVirtuelle);
  EXPECT_FALSE(assets[1].Hyperviseur);
}

TEST(ApplyDeferred, VMwareHostBecomesAnEsxiAssetNamedByItsDisplayName) {
  rmmapi::Device host = device(20, "VMWARE_VM_HOST", "esx01.local", "ESX 01");
  host.LocationID = 78;
  const platform::Instant lastContact = platform::Instant::FromUnix(1700000000, 0);
  host.LastContact = rmmapi::Time(lastContact);
  std::vector<Asset> assets;
  applyDeferred(assets, {host}, "001A1", {{78, location(78, "Dépôt")}});

  Asset want;
  want.ID = 20;
  want.AccountID = "001A1";
  want.Name = "ESX 01";
  want.LastReport = lastContact;
  want.OSCategory = "VMWARE_VM_HOST";
  want.OSName = "VMWare ESXi";
  want.Emplacement = "Dépôt";
  want.Hyperviseur = true;
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0], want);
}

TEST(ApplyDeferred, GuestsSeeOnlyTheAssetsPresentWhenTheyAreReached) {
  std::vector<Asset> assets;
  applyDeferred(
      assets,
      {device(30, "VMWARE_VM_GUEST", "", "ESX A"),  // before its host: no match
       device(31, "VMWARE_VM_HOST", "esxa", "ESX A"), device(32, "VMWARE_VM_HOST", "esxb", "ESX B"),
       device(33, "HYPERV_VMM_GUEST", "ESX B")},
      "A", {});
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_FALSE(assets[0].MachineVirtuelle);
  EXPECT_TRUE(assets[1].MachineVirtuelle);
}

}  // namespace
}  // namespace syncer
