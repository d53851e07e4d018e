// The device-to-asset pass, run by the binary against both simulated services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/simulated_services.h"

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Every asset upsert starts with this prefix; what follows is the device's id as external id.
constexpr char kAssetPath[] = "PATCH /services/data/v51.0/sobjects/Asset_RMM__c/ExternalID__c/";

// The external ids pushed, in journal order.
std::vector<std::string> Pushes(const sim::Server& salesforce) {
  std::vector<std::string> pushes;
  for (const std::string& call : Calls(salesforce)) {
    if (call.starts_with(kAssetPath)) pushes.push_back(call.substr(std::strlen(kAssetPath)));
  }
  return pushes;
}

class DevicePass : public SimulatedServices {
 protected:
  // Every device belongs to Martin's organisation 41, which has location 77.
  void StartWithDevices(const std::vector<json>& devices) {
    Start(SalesforceSection({ActiveAccount(kMartin, "Boulangerie Martin")}),
          NinjaScenario({Organization(41, "Martin", kMartin, 77)}, devices));
  }
};

// Pending devices, guests, Hyper-V hosts and the switch give no asset of their own. The VMware
// host 605, with location 99, is pushed after the direct devices. The hypervisor and VM flags
// follow other devices that share a system name: 600 shares HV01 with the Hyper-V host 601; 602
// and 607 share VM01 and LNX02 with guests.
TEST_F(DevicePass, ClassesAndApprovalDecideWhatBecomesAnAsset) {
  StartWithDevices({
      WithRows(Device(600, 41, 77, "WINDOWS_SERVER", "HV01")),
      Device(601, 41, 77, "HYPERV_VMM_HOST", "HV01"),
      WithRows(Device(602, 41, 77, "LINUX_SERVER", "VM01")),
      Device(603, 41, 77, "HYPERV_VMM_GUEST", "VM01"),
      WithRows(Device(604, 41, 77, "MAC", "MAC01", "PENDING")),
      Device(605, 41, 99, "VMWARE_VM_HOST", "esx01"),
      Device(606, 41, 77, "VMWARE_VM_GUEST", "LNX02"),
      WithRows(Device(607, 41, 77, "LINUX_WORKSTATION", "LNX02")),
      Device(608, 41, 77, "NMS_SWITCH", "HV01"),
      Device(609, 41, 77, "VMWARE_VM_HOST", "esx02", "PENDING"),
      Device(610, 41, 77, "HYPERV_VMM_GUEST", "MAC01", "PENDING"),
      Device(611, 41, 77, "WINDOWS_WORKSTATION", "SANS-LIGNES"),
  });
  const RunResult result = Run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // Listing order, the ESXi host appended after the direct devices.
  EXPECT_THAT(Pushes(salesforce_->server()), ElementsAre("600", "602", "607", "605"));
  const auto assets = Assets();
  ASSERT_EQ(assets.size(), 4u);
  const struct {
    const char* id;
    bool hypervisor;
    bool virtualMachine;
  } flags[] = {
      {"600", true, false}, {"602", false, true}, {"607", false, true}, {"605", true, false}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.id);
    EXPECT_EQ(assets.at(f.id).at("Hyperviseur__c"), f.hypervisor);
    EXPECT_EQ(assets.at(f.id).at("Machine_Virtuelle__c"), f.virtualMachine);
  }
  // Id is assigned by the org, so it is removed before comparing the rest.
  json esxi = assets.at("605");
  esxi.erase("Id");
  EXPECT_EQ(esxi, json({{"Compte__c", kMartin},
                        {"ExternalID__c", "605"},
                        {"Hyperviseur__c", true},
                        {"LastReport__c", "2023-11-14T22:13:20.000+0000"},
                        {"Machine_Virtuelle__c", false},
                        {"Name", "esx01 (affiché)"},
                        {"OSCategory__c", "VMWARE_VM_HOST"},
                        {"OSName__c", "VMWare ESXi"}}));
  // Only the direct devices are queried; the one without rows is skipped with a warning.
  EXPECT_THAT(Calls(ninja_->server()), Not(Contains(HasSubstr("df=id+eq+604"))));
  // 611 has no computer-system rows, so it is skipped with a warning instead of failing.
  EXPECT_THAT(Lines(result.err), Contains("WARN assetsync - no computer systems found device=611"));
}

TEST_F(DevicePass, AFailedPushStopsThePass) {
  StartWithDevices({WithRows(Device(512, 41, 77, "WINDOWS_WORKSTATION", "PC-1")),
                    WithRows(Device(513, 41, 77, "WINDOWS_WORKSTATION", "PC-2"))});
  // Every asset upsert is rejected with Salesforce's error-list shape.
  Answer(
      salesforce_->server(), "PATCH", "/services/data/v51.0/sobjects/Asset_RMM__c/*", 400,
      R"([{"message": "unable to obtain exclusive access", "errorCode": "UNABLE_TO_LOCK_ROW"}])");
  const RunResult result = Run({"LOG_LEVEL=debug"});
  EXPECT_EQ(result.exitStatus, 1);

  // Only the first device is tried; the failure ends the pass before 513.
  EXPECT_THAT(Pushes(salesforce_->server()), ElementsAre("512"));
  EXPECT_TRUE(Assets().empty());
  // The record as the binary prints it; it appears twice in the fatal line, once for each level of
  // wrapping.
  const std::string asset =
      "{ID:512 AccountID:0015g00000AbCdEAAV Name:PC-1 Domain:martin.local "
      "LastReport:2023-11-14 22:13:20.5 +0000 UTC Model:OptiPlex 7090 "
      "OSCategory:WINDOWS_WORKSTATION OSName:Windows 11 Professionnel Serial:SN-PC-1 "
      "Vendor:Dell Inc. Emplacement:Martin siège Hyperviseur:false MachineVirtuelle:false "
      "RedemarrageNecessaire:false}";
  const auto lines = Lines(result.err);
  ASSERT_GE(lines.size(), 2u);
  // The crmkit error line comes just before the fatal line.
  EXPECT_THAT(lines[lines.size() - 2],
              LineLike("{ts} [crmkit] failed to process http request, [crmkit] Error. http code: "
                       "400 Error Message:  unable to obtain exclusive access Error Code: "
                       "UNABLE_TO_LOCK_ROW"));
  EXPECT_THAT(lines.back(), LineLike("FATA <src/main.cpp:{line}> Failed syncing Ninja to "
                                     "Salesforce error=\"impossible de créer l'asset salesforce " +
                                     asset + ", impossible de créer l'asset " + asset + "\""));
  // Neither the per-organisation summary nor the timing line is reached after the failure.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("pushed assets"))));
  EXPECT_THAT(lines, Not(Contains(LineLike("INFO <{any}> NinjaRMM -> Salesforce took={took}"))));
}

TEST_F(DevicePass, AFailedHardwareQuerySkipsOnlyThatDevice) {
  StartWithDevices({WithRows(Device(512, 41, 77, "WINDOWS_WORKSTATION", "PC-1")),
                    WithRows(Device(513, 41, 77, "WINDOWS_WORKSTATION", "PC-2"))});
  // A 500 on the hardware query.
  Answer(ninja_->server(), "GET", "/v2/queries/computer-systems", 500, R"({"error": "boom"})");
  const RunResult result = Run();
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // Device 512 is dropped and 513 is still pushed, with exit status 0.
  EXPECT_THAT(Pushes(salesforce_->server()), ElementsAre("513"));
  // After the hardware query fails, 512's OS query is never sent.
  EXPECT_THAT(Calls(ninja_->server()),
              Not(Contains("GET /v2/queries/operating-systems?df=id+eq+512&pageSize=20")));
  EXPECT_THAT(Lines(result.err),
              Contains("ERRO assetsync - failed getting computer systems device=512 "
                       "error=\"error bad status code '500' : {\\\"error\\\": \\\"boom\\\"}\""));
}

TEST_F(DevicePass, AFailedDeviceListingSkipsTheOrganisation) {
  StartWithDevices({WithRows(Device(512, 41, 77, "WINDOWS_WORKSTATION", "PC-1"))});
  // Listing 41's devices fails; the organisation is logged and then passed over.
  Answer(ninja_->server(), "GET", "/v2/organization/41/devices", 500, R"({"error": "boom"})");
  const RunResult result = Run({"LOG_LEVEL=debug"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // No asset is pushed, yet the run still ends with status 0.
  EXPECT_TRUE(Pushes(salesforce_->server()).empty());
  const auto lines = Lines(result.err);
  EXPECT_THAT(lines, Contains(LineLike("ERRO <{any}> assetsync - failed getting organization "
                                       "devices name=Martin id=41 error={any}")));
  // The summary still appears, with zero assets.
  EXPECT_THAT(lines, Contains(LineLike("DEBU <{any}> assetsync - pushed assets "
                                       "organization=Martin assets=0")));
}

}  // namespace
}  // namespace e2e
