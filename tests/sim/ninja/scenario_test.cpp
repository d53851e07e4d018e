/*
 * Checks LoadState, which reads the ninja section of a scenario into typed state, and DumpState,
 * which writes it back out. Base gives one valid section. Each error case overwrites a single
 * member through a JSON pointer and expects the exact message, whose prefix is the dotted path to
 * that member. The last test starts the simulator from the example file in the source tree. It
 * also checks that a malformed file's parse error names the file, line and column, and that a
 * missing file cannot be opened.
 */
#include "sim/ninja/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/ninja/simulator.h"

namespace sim::ninja {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// A valid section that each case below breaks in one place.
json Base() {
  return json::parse(R"({"ninja": {
    "clients": [{"id": "cid", "secret": "sec"}],
    "customFieldTypes": {"salesforce": "TEXT", "contratTelecom": "CHECKBOX"},
    "organizations": [{"id": 41, "name": "Acme", "locations": [{"id": 77, "name": "Site"}],
                       "customFields": {"salesforce": 42}}],
    "devices": [{"id": 512, "organizationId": 41, "nodeClass": "MAC",
                 "approvalStatus": "APPROVED", "computerSystem": {"model": "M1"}}]
  }})");
}

TEST(NinjaScenarioTest, LoadsTheSectionAndKeepsSeededValuesAsGiven) {
  auto [state, error] = LoadState(Base());
  ASSERT_FALSE(error) << error.text();
  ASSERT_EQ(state.clients.size(), 1u);
  // A client without tokenLifetime or scopes gets 3600 and both scopes.
  EXPECT_EQ(state.clients[0].token_lifetime, 3600);
  EXPECT_EQ(state.clients[0].scopes, (std::vector<std::string>{"monitoring", "management"}));
  ASSERT_EQ(state.organizations.size(), 1u);
  // A number in a TEXT field is old data the service still holds; writes are checked, seeds not.
  EXPECT_EQ(state.organizations[0].custom_fields["salesforce"], 42);
  ASSERT_EQ(state.devices.size(), 1u);
  // computerSystem gains the device's id as deviceId, while the listing row leaves computerSystem
  // out.
  EXPECT_EQ(state.devices[0].computer_system, (json{{"model", "M1"}, {"deviceId", 512}}));
  EXPECT_FALSE(state.devices[0].listing.contains("computerSystem"));
}

TEST(NinjaScenarioTest, ErrorsNameTheFaultyMember) {
  struct Case {
    const char* pointer;  // where to put `value`, as a JSON pointer
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"/ninja/organizations/0/name", "null", "ninja.organizations[0].name: missing"},
      {"/ninja/organizations/0/locations/0/name", R"("")",
       "ninja.organizations[0].locations[0].name: must not be empty"},
      {"/ninja/organizations/0/nodeApprovalMode", R"("ALWAYS")",
       "ninja.organizations[0].nodeApprovalMode: must be AUTOMATIC, MANUAL or REJECT"},
      {"/ninja/organizations/0/customFields/colour", R"("red")",
       "ninja.organizations[0].customFields.colour: not in ninja.customFieldTypes"},
      {"/ninja/organizations/1", R"({"id": 41, "name": "Twin"})",
       "ninja.organizations[1].id: 41 is used twice"},
      {"/ninja/organizations/1",
       R"({"id": 42, "name": "B", "locations": [{"id": 77, "name": "X"}]})",
       "ninja.organizations[1].locations: location id 77 is used twice"},
      {"/ninja/customFieldTypes/seats", R"("BLOB")",
       "ninja.customFieldTypes.seats: expected TEXT, URL, CHECKBOX, NUMERIC or DECIMAL"},
      {"/ninja/clients/0/tokenLifetime", "0", "ninja.clients[0].tokenLifetime: must be positive"},
      {"/ninja/clients/0/scopes", R"("monitoring")",
       "ninja.clients[0].scopes: expected a list of texts"},
      {"/ninja/devices/0/organizationId", "99",
       "ninja.devices[0].organizationId: no organization 99"},
      {"/ninja/devices/0/hostname", R"("x")", "ninja.devices[0].hostname: unknown member"},
      {"/ninja/devices/0/lastContact", R"("1700000000")",
       "ninja.devices[0].lastContact: expected a number"},
      {"/ninja/devices/0/approvalStatus", R"("OK")",
       "ninja.devices[0].approvalStatus: expected PENDING, STAGED, APPROVED or DECOMMISSIONED"},
      {"/ninja/devices/0/computerSystem/deviceId", "7",
       "ninja.devices[0].computerSystem.deviceId: must be the device's id 512"},
      {"/ninja/devices/0/operatingSystem", R"({"needsReboot": "yes"})",
       "ninja.devices[0].operatingSystem.needsReboot: expected true or false"},
      {"/ninja/devices/1", R"({"id": 512, "organizationId": 41, "nodeClass": "MAC",
                               "approvalStatus": "PENDING"})",
       "ninja.devices[1].id: 512 is used twice"},
      {"/ninja/tenants", "[]", "ninja.tenants: unknown member"},
      {"/ninja", "[]", "ninja: expected an object"},
  };
  for (const Case& c : cases) {
    json scenario = Base();
    // Assigning through a json_pointer creates missing members and array slots, so a case can add
    // a second organization or device at index 1.
    scenario[json::json_pointer(c.pointer)] = json::parse(c.value);
    auto result = LoadState(scenario);
    EXPECT_EQ(result.error.text(), c.message) << c.pointer;
  }
  // A scenario without the ninja section is refused as a whole.
  EXPECT_EQ(LoadState(json::parse(R"({"salesforce": {}})")).error.text(),
            "the scenario has no \"ninja\" section");
}

TEST(NinjaScenarioTest, DumpSeedsTheSameState) {
  const json dump = DumpState(LoadState(Base()).value);
  EXPECT_FALSE(dump.contains("clients")) << "clients hold secrets";
  json reseeded = {{"ninja", dump}};
  // The dump leaves clients out, so they are copied back from Base before reloading.
  reseeded["ninja"]["clients"] = Base()["ninja"]["clients"];
  auto [state, error] = LoadState(reseeded);
  ASSERT_FALSE(error) << error.text();
  // Dumping the reloaded state gives the same JSON, so a dump can seed a new run.
  EXPECT_EQ(DumpState(state), dump);
}

TEST(NinjaScenarioTest, ExampleScenarioFileStartsAndMalformedFilesAreLocated) {
  auto [sim, error] = Simulator::StartFromFile(ASSETSYNC_SOURCE_DIR "/sim/scenarios/example.json");
  ASSERT_FALSE(error) << error.text();
  // The example file must define organization 6.
  EXPECT_TRUE(sim->organization(6).has_value());

  const std::string path = ::testing::TempDir() + "ninja_scenario_broken.json";
  std::ofstream(path) << "{\n  \"ninja\": {\n    \"clients\": [,]\n  }\n}\n";
  const auto broken = Simulator::StartFromFile(path);
  EXPECT_THAT(broken.error.text(), HasSubstr(path + ": parse error at line 3, column"));
  std::remove(path.c_str());

  // The file was removed just above, so the same path now fails to open.
  EXPECT_THAT(Simulator::StartFromFile(path).error.text(), HasSubstr("cannot open"));
}

}  // namespace
}  // namespace sim::ninja
