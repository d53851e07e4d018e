/*
 * Checks how the API records turn into JSON and back. The first test encodes hand-filled records
 * and compares the exact text, which shows the members left out when empty and the members always
 * written. The second decodes a full sample of each record type and encodes it again, expecting
 * the very same bytes. That pins down member names, member order and omission rules together. Both
 * tests go only through platform::json Encode and Decode.
 */
#include "rmmapi/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/json.h"

namespace rmmapi {
namespace {

// Returns the encoded text even when encoding fails, after recording the failure, so a table entry
// still has something to compare and report.
template <class T>
std::string encoded(const T& record) {
  auto [text, error] = platform::json::Encode(record);
  EXPECT_FALSE(error) << error.text();
  return text;
}

TEST(Records, EmptyFieldsMarkedSoAreLeftOut) {
  Organization organization;
  organization.Name = "N";
  organization.Description = "D";
  // An empty field set is written as nothing: "fields" is absent from the expected text, and so is
  // the zero id.
  organization.Fields = CustomFields::Empty();

  OrganizationDetailed detailed;
  detailed.Name = "N";
  // Tags and Locations are engaged but empty, and the expected text still leaves them out, so
  // emptiness, not presence, decides.
  detailed.Tags.emplace();
  detailed.Locations.emplace();

  Location location;
  location.Name = "Principal";
  location.Address = "1 rue X";

  struct Case {
    std::string json;
    const char* expected;
  };
  // By contrast, OrganizationPolicyItem writes its zero ids and OrganizationSetting writes false,
  // empty and null members, so those members carry no omit mark.
  const Case cases[] = {
      {encoded(organization), R"({"name":"N","description":"D"})"},
      {encoded(detailed), R"({"name":"N"})"},
      {encoded(location), R"({"name":"Principal","address":"1 rue X"})"},
      {encoded(OrganizationPolicyItem{}), R"({"nodeRoleId":0,"policyId":0})"},
      {encoded(OrganizationSetting{}),
       R"({"product":"","enabled":false,"targets":null,"options":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, c.expected);
}

// Decoding every member and encoding again gives the same text back only when each field has
// its JSON name, its place and its mark.
TEST(Records, EveryMemberRoundTrips) {
  struct Case {
    const char* name;
    std::function<std::string(std::string_view)> roundTrip;
    const char* json;
  };
  // The template lambda takes a T only to fix the type. The function it returns decodes into a
  // fresh T and hands back only the value of the re-encoded text.
  const auto via = []<class T>(T) {
    return [](std::string_view json) {
      T record;
      const platform::Error error = platform::json::Decode(json, record);
      EXPECT_FALSE(error) << error.text();
      return platform::json::Encode(record).value;
    };
  };
  // The samples hold null next to empty values (rolePolicy has "tags":null, policy has "tags":[]),
  // integral and fractional times, and nested references, so each must come back in its own form.
  const Case cases[] = {
      {"OrganizationDetailed", via(OrganizationDetailed{}),
       R"({"id":41,"name":"Acme","description":"d","userData":{"u":1},)"
       R"("nodeApprovalMode":"MANUAL","tags":["t"],"fields":{"f":true},)"
       R"("locations":[{"id":77,"name":"Site","address":"a","description":"ld",)"
       R"("userData":{"lu":"x"},"tags":["lt"],"fields":{"lf":null},"organizationId":41}],)"
       R"("policies":[{"nodeRoleId":1,"policyId":12}],)"
       R"("settings":{"trayicon":{"product":"TRAYICON","enabled":true,"targets":["all"],)"
       R"("options":{"o":[1,"two"]}}}})"},
      {"Device", via(Device{}),
       R"({"id":512,"parentDeviceId":1,"organizationId":41,"locationId":77,)"
       R"("nodeClass":"WINDOWS_WORKSTATION","nodeRoleId":2,"rolePolicyId":3,"policyId":4,)"
       R"("approvalStatus":"APPROVED","offline":true,"displayName":"dn","systemName":"sn",)"
       R"("dnsName":"dns","netbiosName":"nb","created":1600000000.5,"lastContact":1700000000,)"
       R"("lastUpdate":0,"userData":{"u":"v"},"tags":["t"],"fields":{"f":1},)"
       R"("maintenance":{"status":"ON","start":1700000000,"end":1700003600},)"
       R"("references":{"organization":{"id":41,"name":"Acme"},)"
       R"("location":{"id":77,"name":"Site"},)"
       R"("rolePolicy":{"id":3,"parentPolicyId":0,"name":"rp","description":"",)"
       R"("nodeClass":"WINDOWS_WORKSTATION","updated":1700000000,"nodeClassDefault":true,)"
       R"("tags":null,"fields":null},)"
       R"("policy":{"id":4,"parentPolicyId":3,"name":"p","description":"pd","nodeClass":"",)"
       R"("updated":0,"nodeClassDefault":false,"tags":[],"fields":{}},)"
       R"("role":{"id":2,"name":"r","description":"rd","nodeClass":"WINDOWS_WORKSTATION",)"
       R"("custom":true,"chassisType":"DESKTOP","created":1500000000,"tags":["x"],)"
       R"("fields":{"a":"b"}}},)"
       R"("ipAddress":["10.0.0.1"],"publicIp":"1.2.3.4","notes":[{"text":"n"}],)"
       R"("deviceType":"AGENT"})"},
      {"ComputerSystemReport", via(ComputerSystemReport{}),
       R"({"cursor":{"name":"c","offset":20,"count":1,"expires":1700000000},)"
       R"("results":[{"name":"WS1","manufacturer":"Dell","model":"M","biosSerialNumber":"B",)"
       R"("serialNumber":"S","domain":"d","domainRole":"MEMBER_WORKSTATION",)"
       R"("numberOfProcessors":2,"totalPhysicalMemory":17179869184,"virtualMachine":true,)"
       R"("chassisType":"DESKTOP","deviceId":512,"timestamp":1700000000.5}]})"},
      {"OperatingSystemReport", via(OperatingSystemReport{}),
       R"({"cursor":{"name":"","offset":0,"count":0,"expires":0},)"
       R"("results":[{"name":"Windows 11","manufacturer":"Microsoft","architecture":"64-bit",)"
       R"("lastBootTime":1699990000,"buildNumber":"22631","releaseId":"23H2",)"
       R"("servicePackMajorVersion":1,"servicePackMinorVersion":2,"locale":"fr-FR",)"
       R"("language":"fr","needsReboot":true,"deviceId":512,"timestamp":1700000000.5}]})"},
  };
  // Each comparison carries its record type's name, so a failure points at the record whose
  // members drift.
  for (const Case& c : cases) EXPECT_EQ(c.roundTrip(c.json), c.json) << c.name;
}

}  // namespace
}  // namespace rmmapi
