/*
 * Runs the ninja simulator from an inline scenario and talks to it over HTTP as a client would. It
 * covers the client-credentials token grant and bearer checks whose expiry follows the simulator's
 * clock. It also covers organization listing, creation from a template and patching, custom fields
 * typed by customFieldTypes, locations, device listings, and device queries with their df filter
 * and cursors. Failures are checked for one error shape: a FAILURE result code, the exact message
 * and a non-empty incident id. A separate test starts the simulator with a faults list in its
 * scenario and checks the dump hook.
 */
#include "sim/ninja/simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

namespace sim::ninja {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Organization 6 is the template, with manual approval, a location, a policy and a setting.
// Organization 41 has two locations and only some custom fields set. Devices 512 and 513 belong to
// 41 and device 600 to 6; only 512 and 600 have an operating system. The salesforce section must
// not disturb the ninja one.
constexpr const char* kScenario = R"({
  "ninja": {
    "clients": [
      {"id": "cid", "secret": "sec", "scopes": ["monitoring", "management"], "tokenLifetime": 3600},
      {"id": "reader", "secret": "rsec", "scopes": ["monitoring"]}
    ],
    "customFieldTypes": {"salesforce": "TEXT", "lienSalesforce": "URL",
                         "contratTelecom": "CHECKBOX", "seats": "NUMERIC"},
    "organizations": [
      {"id": 6, "name": "Template", "nodeApprovalMode": "MANUAL",
       "locations": [{"id": 60, "name": "HQ", "address": "1 Main St"}],
       "policies": [{"nodeRoleId": 1, "policyId": 12}],
       "settings": {"trayicon": {"product": "TRAYICON", "enabled": true, "targets": [],
                                 "options": {}}},
       "customFields": {"salesforce": "template"}},
      {"id": 41, "name": "Acme", "description": "old",
       "locations": [{"id": 77, "name": "Site", "address": "2 Side St"}, {"id": 78, "name": "Depot"}],
       "customFields": {"salesforce": "A1", "contratTelecom": false}}
    ],
    "devices": [
      {"id": 512, "organizationId": 41, "locationId": 77, "nodeClass": "WINDOWS_WORKSTATION",
       "approvalStatus": "APPROVED", "systemName": "WS1", "lastContact": 1631110371.339,
       "computerSystem": {"manufacturer": "Dell", "serialNumber": "S1"},
       "operatingSystem": {"name": "Windows 11", "needsReboot": true}},
      {"id": 513, "organizationId": 41, "locationId": 78, "nodeClass": "LINUX_SERVER",
       "approvalStatus": "APPROVED", "computerSystem": {"manufacturer": "HP"}},
      {"id": 600, "organizationId": 6, "nodeClass": "MAC", "approvalStatus": "PENDING",
       "computerSystem": {"manufacturer": "Apple"}, "operatingSystem": {"name": "macOS"}}
    ]
  },
  "salesforce": {"ignored": true}
})";

// Form-escapes a query value the way clients do.
std::string Escape(std::string_view text) {
  // Letters, digits and - _ . pass through, a space becomes + and any other byte becomes %XX in
  // uppercase hex, so "id in (1," becomes "id+in+%281%2C".
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Collects what a test checks in an answer: status, raw body, parsed JSON and the Allow header
// that 405 answers carry.
struct Answer {
  int status = 0;
  std::string body;
  json value;  // the body parsed, or null
  // Empty when the answer has no Allow header.
  std::string allow;
};

class NinjaSimulatorTest : public ::testing::Test {
 protected:
  // A fresh simulator for each test keeps state changes from leaking between tests. Call uses the
  // token granted here with both scopes.
  void SetUp() override {
    auto [started, error] = Simulator::Start(json::parse(kScenario));
    ASSERT_FALSE(error) << error.text();
    sim_ = std::move(started);
    client_ = std::make_unique<httplib::Client>(sim_->base_url());
    // Paths are escaped beforehand with Escape, so httplib must send them unchanged.
    client_->set_url_encode(false);
    token_ = Login("cid", "sec", "monitoring management").value.value("access_token", "");
    ASSERT_FALSE(token_.empty());
  }

  Answer Login(const std::string& id, const std::string& secret, const std::string& scope,
               const std::string& content_type = "application/x-www-form-urlencoded") {
    // Credentials and scope are escaped, and grant_type is fixed to client_credentials.
    const std::string form = "client_id=" + Escape(id) + "&client_secret=" + Escape(secret) +
                             "&grant_type=client_credentials&scope=" + Escape(scope);
    return Send("POST", "/ws/oauth/token", form, content_type, "");
  }

  Answer Call(const std::string& method, const std::string& path, const std::string& body = "") {
    return Send(method, path, body, "application/json", token_);
  }

  Answer Send(const std::string& method, const std::string& path, const std::string& body,
              const std::string& content_type, const std::string& token) {
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.set_header("Content-Type", content_type);
    // An empty token sends no Authorization header at all.
    if (!token.empty()) request.set_header("Authorization", "Bearer " + token);
    auto result = client_->send(request);
    // A transport failure fails the test and gives an empty Answer with status 0.
    if (!result) {
      ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(result.error());
      return {};
    }
    Answer answer{result->status, result->body, json(), result->get_header_value("Allow")};
    // Parsing without exceptions yields a discarded value for empty or non-JSON bodies; it is
    // replaced by null so that comparisons on value see null.
    answer.value = json::parse(result->body, nullptr, false);
    if (answer.value.is_discarded()) answer.value = nullptr;
    return answer;
  }

  // The ids of the rows a query page holds.
  static std::vector<std::int64_t> DeviceIds(const Answer& answer) {
    std::vector<std::int64_t> ids;
    // Reads deviceId from each row of results, in page order.
    for (const json& row : answer.value["results"]) ids.push_back(row["deviceId"]);
    return ids;
  }

  // Checks the failure body: the status, resultCode FAILURE, the exact errorMessage and a
  // non-empty incidentId.
  static void ExpectFailure(const Answer& answer, int status, const std::string& message) {
    EXPECT_EQ(answer.status, status) << answer.body;
    EXPECT_EQ(answer.value.value("resultCode", ""), "FAILURE") << answer.body;
    EXPECT_EQ(answer.value.value("errorMessage", ""), message) << answer.body;
    EXPECT_FALSE(answer.value.value("incidentId", "").empty()) << answer.body;
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
};

TEST_F(NinjaSimulatorTest, TokenGrantAnswersWithTheClientsLifetimeAndScope) {
  const Answer answer = Login("cid", "sec", "monitoring management");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.value["token_type"], "Bearer");
  // expires_in comes from the client's tokenLifetime.
  EXPECT_EQ(answer.value["expires_in"], 3600);
  EXPECT_EQ(answer.value["scope"], "monitoring management");
  EXPECT_NE(answer.value["access_token"], token_) << "each grant issues a fresh token";

  // A scope narrower than the client's is granted and echoed back.
  const Answer narrow = Login("cid", "sec", "monitoring");
  EXPECT_EQ(narrow.value["scope"], "monitoring");
}

TEST_F(NinjaSimulatorTest, TokenRefusals) {
  struct Case {
    const char* what;
    Answer answer;
    int status;
    const char* error;
  };
  // Bad credentials give 401 invalid_client, and a scope the client lacks gives 400 invalid_scope.
  // The form sent with a JSON content type, and any grant other than client_credentials, give 400.
  // Each body holds only the error member.
  const Case cases[] = {
      {"wrong secret", Login("cid", "nope", "monitoring"), 401, "invalid_client"},
      {"unknown client", Login("who", "sec", "monitoring"), 401, "invalid_client"},
      {"scope not granted", Login("reader", "rsec", "monitoring management"), 400, "invalid_scope"},
      {"form sent as JSON", Login("cid", "sec", "monitoring", "application/json"), 400,
       "invalid_request"},
      {"other grant",
       Send("POST", "/ws/oauth/token", "grant_type=password&client_id=cid&client_secret=sec",
            "application/x-www-form-urlencoded", ""),
       400, "unsupported_grant_type"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what;
    EXPECT_EQ(c.answer.value, (json{{"error", c.error}})) << c.what;
  }
  // The token path accepts only POST.
  const Answer get = Send("GET", "/ws/oauth/token", "", "", "");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.allow, "POST");
}

TEST_F(NinjaSimulatorTest, BearerTokenIsCheckedOnEveryApiRequestUntilItExpires) {
  const json refused = {{"error", "not_authenticated"},
                        {"error_description", "Invalid credentials"},
                        {"error_code", 10}};
  const Answer none = Send("GET", "/v2/organizations-detailed", "", "", "");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.value, refused);
  const Answer unknown = Send("GET", "/v2/organizations-detailed", "", "", "abc");
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(unknown.value, refused);
  const Answer unknown_path = Send("GET", "/v2/nowhere", "", "", "");
  EXPECT_EQ(unknown_path.status, 401) << "the token is checked before the path";

  EXPECT_EQ(Call("GET", "/v2/organizations-detailed").status, 200);
  // The lifetime is 3600 s. The token still works 3599 s after the grant and is refused at 3600 s.
  sim_->AdvanceClock(std::chrono::seconds(3599));
  EXPECT_EQ(Call("GET", "/v2/organizations-detailed").status, 200);
  sim_->AdvanceClock(std::chrono::seconds(1));
  const Answer expired = Call("GET", "/v2/organizations-detailed");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.value, refused);
}

TEST_F(NinjaSimulatorTest, WritesNeedTheManagementScope) {
  // The reader client holds only the monitoring scope: its reads pass and its writes get 403.
  const std::string reader = Login("reader", "rsec", "monitoring").value["access_token"];
  EXPECT_EQ(Send("GET", "/v2/organization/41/custom-fields", "", "", reader).status, 200);
  ExpectFailure(Send("PATCH", "/v2/organization/41/custom-fields", R"({"seats":1})",
                     "application/json", reader),
                403, "INSUFFICIENT_SCOPE");
}

TEST_F(NinjaSimulatorTest, UnknownPathsAndMethodsAreRefusedLikeTheService) {
  ExpectFailure(Call("GET", "/v2/organization/41/nothing"), 404, "NOT_FOUND");
  // A non-numeric organization id is an unknown path, not a bad value.
  ExpectFailure(Call("GET", "/v2/organization/abc"), 404, "NOT_FOUND");
  ExpectFailure(Call("GET", "/v1/organizations"), 404, "NOT_FOUND");
  const Answer wrong_method = Call("DELETE", "/v2/organization/41/custom-fields");
  ExpectFailure(wrong_method, 405, "METHOD_NOT_ALLOWED");
  // Allow lists the methods this path supports.
  EXPECT_EQ(wrong_method.allow, "GET, PATCH");
  // A PATCH body must be sent as JSON; text/plain gives 415.
  ExpectFailure(Send("PATCH", "/v2/organization/41", R"({"name":"x"})", "text/plain", token_), 415,
                "UNSUPPORTED_MEDIA_TYPE");
}

TEST_F(NinjaSimulatorTest, OrganizationsDetailedListsEverythingOrOnePage) {
  const Answer all = Call("GET", "/v2/organizations-detailed");
  ASSERT_EQ(all.status, 200);
  ASSERT_EQ(all.value.size(), 2u);
  // Organization 41 set no approval mode, tags, policies or settings, and the listing fills
  // AUTOMATIC and empty values. Its custom fields do not appear under fields.
  EXPECT_EQ(all.value[1], json::parse(R"({
    "id": 41, "name": "Acme", "description": "old", "nodeApprovalMode": "AUTOMATIC",
    "tags": [], "fields": {},
    "locations": [{"id": 77, "name": "Site", "address": "2 Side St"}, {"id": 78, "name": "Depot"}],
    "policies": [], "settings": {}})"));
  EXPECT_EQ(all.value[0]["policies"], json::parse(R"([{"nodeRoleId": 1, "policyId": 12}])"));

  // Pages are ordered by id, and after names the last id already seen. A page past the end is an
  // empty array, and pageSize 0 is refused.
  const Answer first = Call("GET", "/v2/organizations-detailed?pageSize=1");
  ASSERT_EQ(first.value.size(), 1u);
  EXPECT_EQ(first.value[0]["id"], 6);
  const Answer second = Call("GET", "/v2/organizations-detailed?pageSize=1&after=6");
  ASSERT_EQ(second.value.size(), 1u);
  EXPECT_EQ(second.value[0]["id"], 41);
  EXPECT_EQ(Call("GET", "/v2/organizations-detailed?pageSize=1&after=41").value, json::array());
  ExpectFailure(Call("GET", "/v2/organizations-detailed?pageSize=0"), 400,
                "INVALID_ATTRIBUTE_VALUE");
}

TEST_F(NinjaSimulatorTest, CreationFromTheTemplateCopiesLocationsPoliciesAndSettings) {
  const Answer created = Call("POST", "/v2/organizations?templateOrganizationId=6",
                              R"({"name":"New \u0026 Co","description":"3 Rue"})"
                              "\n");
  ASSERT_EQ(created.status, 200) << created.body;
  const json& org = created.value;
  // A new organization takes the id after the highest one, 41, giving 42.
  EXPECT_EQ(org["id"], 42);
  EXPECT_EQ(org["name"], "New & Co");
  EXPECT_EQ(org["description"], "3 Rue");
  EXPECT_EQ(org["nodeApprovalMode"], "MANUAL");
  ASSERT_EQ(org["locations"].size(), 1u);
  EXPECT_EQ(org["locations"][0]["name"], "HQ");
  EXPECT_EQ(org["locations"][0]["address"], "1 Main St");
  // The copied location gets 79, one past the highest location id 78, instead of keeping 60.
  EXPECT_EQ(org["locations"][0]["id"], 79) << "a new id, after every existing location";
  EXPECT_EQ(org["policies"], json::parse(R"([{"nodeRoleId": 1, "policyId": 12}])"));
  EXPECT_EQ(org["settings"]["trayicon"]["product"], "TRAYICON");

  const auto stored = sim_->organization(42);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->custom_fields, json::object()) << "custom fields are not copied";
  EXPECT_EQ(sim_->organization(6)->locations[0].id, 60) << "the template keeps its location";

  const Answer plain = Call("POST", "/v2/organizations", R"({"name":"Bare"})");
  ASSERT_EQ(plain.status, 200);
  // The next organization gets 43. Without a template it has no locations and automatic approval.
  EXPECT_EQ(plain.value["id"], 43);
  EXPECT_EQ(plain.value["locations"], json::array());
  EXPECT_EQ(plain.value["nodeApprovalMode"], "AUTOMATIC");

  ExpectFailure(Call("POST", "/v2/organizations?templateOrganizationId=99", R"({"name":"X"})"), 404,
                "ORGANIZATION_NOT_FOUND");
}

TEST_F(NinjaSimulatorTest, CreationRefusesMalformedBodies) {
  // Each body breaks one rule: a missing, empty or mistyped name, a bad approval mode, mistyped
  // tags, incomplete nested entries, a mistyped setting, an unknown member, truncated JSON, and a
  // non-object.
  const char* bodies[] = {
      R"({"description":"no name"})",
      R"({"name":""})",
      R"({"name":42})",
      R"({"name":"X","nodeApprovalMode":"SOMETIMES"})",
      R"({"name":"X","tags":"a"})",
      R"({"name":"X","locations":[{"address":"no name"}]})",
      R"({"name":"X","policies":[{"nodeRoleId":1}]})",
      R"({"name":"X","settings":{"s":{"enabled":"yes"}}})",
      R"({"name":"X","colour":"red"})",
      R"({"name":)",
      R"([])",
  };
  for (const char* body : bodies) {
    ExpectFailure(Call("POST", "/v2/organizations", body), 400, "INVALID_ATTRIBUTE_VALUE");
  }
  // None of the refused bodies created an organization.
  EXPECT_EQ(sim_->state().organizations.size(), 2u);
  // A non-numeric template id is a bad value (400), unlike an unknown numeric one (404).
  ExpectFailure(Call("POST", "/v2/organizations?templateOrganizationId=six", R"({"name":"X"})"),
                400, "INVALID_ATTRIBUTE_VALUE");
}

TEST_F(NinjaSimulatorTest, OrganizationPatchChangesOnlyNamedMembers) {
  const Answer patched = Call("PATCH", "/v2/organization/41", R"({"name":"Acme SA","tags":["x"]})");
  // PATCH answers 204 with no body, and members not named keep their values.
  EXPECT_EQ(patched.status, 204);
  EXPECT_EQ(patched.body, "");
  const auto org = sim_->organization(41);
  EXPECT_EQ(org->name, "Acme SA");
  EXPECT_EQ(org->description, "old");
  EXPECT_THAT(org->tags, ElementsAre("x"));
  EXPECT_EQ(org->locations.size(), 2u);

  ExpectFailure(Call("PATCH", "/v2/organization/99", R"({"name":"X"})"), 404,
                "ORGANIZATION_NOT_FOUND");
  // Locations cannot be changed on this route. The whole patch is refused, so the name stays as
  // before, which the last check confirms.
  ExpectFailure(Call("PATCH", "/v2/organization/41", R"({"name":"X","locations":[]})"), 400,
                "INVALID_ATTRIBUTE_VALUE");
  ExpectFailure(Call("PATCH", "/v2/organization/41", R"({"description":7})"), 400,
                "INVALID_ATTRIBUTE_VALUE");
  EXPECT_EQ(sim_->organization(41)->name, "Acme SA");
}

TEST_F(NinjaSimulatorTest, CustomFieldsListEveryDefinedFieldAndPatchMergesNamedOnes) {
  // The listing holds every field declared in customFieldTypes, with null where the organization
  // has no value.
  const Answer before = Call("GET", "/v2/organization/41/custom-fields");
  EXPECT_EQ(before.value, json::parse(R"({"salesforce": "A1", "lienSalesforce": null,
                                          "contratTelecom": false, "seats": null})"));

  // A null value clears the field. Only organization 41 changes, and the template keeps its own
  // fields.
  const Answer patched = Call("PATCH", "/v2/organization/41/custom-fields",
                              R"({"contratTelecom":true,"lienSalesforce":"https://x/A1/view",)"
                              R"("salesforce":null})");
  EXPECT_EQ(patched.status, 204);
  EXPECT_EQ(patched.body, "");
  EXPECT_EQ(Call("GET", "/v2/organization/41/custom-fields").value,
            json::parse(R"({"salesforce": null, "lienSalesforce": "https://x/A1/view",
                            "contratTelecom": true, "seats": null})"));
  EXPECT_EQ(sim_->organization(6)->custom_fields, (json{{"salesforce", "template"}}));
}

TEST_F(NinjaSimulatorTest, CustomFieldPatchRefusesUnknownNamesAndWrongTypesAsAWhole) {
  // Each body has one bad entry: an undeclared name, a string for a CHECKBOX, a fraction for
  // NUMERIC, a number for TEXT, a URL with another scheme, or a non-object. The valid entry beside
  // the unknown one is not applied either.
  const char* bodies[] = {
      R"({"contratTelecom":true,"unknownField":1})",
      R"({"contratTelecom":"true"})",
      R"({"seats":1.5})",
      R"({"salesforce":42})",
      R"({"lienSalesforce":"ftp://x"})",
      R"(["contratTelecom"])",
  };
  for (const char* body : bodies) {
    ExpectFailure(Call("PATCH", "/v2/organization/41/custom-fields", body), 400,
                  "INVALID_ATTRIBUTE_VALUE");
  }
  // The stored fields are unchanged after all six refusals.
  EXPECT_EQ(sim_->organization(41)->custom_fields,
            json::parse(R"({"salesforce": "A1", "contratTelecom": false})"));
  ExpectFailure(Call("GET", "/v2/organization/99/custom-fields"), 404, "ORGANIZATION_NOT_FOUND");
}

TEST_F(NinjaSimulatorTest, LocationPatchAnswersWithTheLocation) {
  // Unlike organization patches, a location patch answers 200 with the updated location.
  const Answer patched = Call("PATCH", "/v2/organization/41/locations/78",
                              R"({"name":"Principal","address":"9 Quai"})");
  EXPECT_EQ(patched.status, 200);
  EXPECT_EQ(patched.value, json::parse(R"({"id": 78, "name": "Principal", "address": "9 Quai"})"));
  EXPECT_EQ(sim_->organization(41)->locations[1].name, "Principal");

  // Location 60 exists, but it belongs to organization 6, so it is not found under 41.
  ExpectFailure(Call("PATCH", "/v2/organization/41/locations/60", R"({"name":"X"})"), 404,
                "LOCATION_NOT_FOUND");
  ExpectFailure(Call("PATCH", "/v2/organization/99/locations/78", R"({"name":"X"})"), 404,
                "ORGANIZATION_NOT_FOUND");
  ExpectFailure(Call("PATCH", "/v2/organization/41/locations/78", R"({"name":""})"), 400,
                "INVALID_ATTRIBUTE_VALUE");
}

TEST_F(NinjaSimulatorTest, DeviceListingShowsOnlyTheMembersSet) {
  const Answer devices = Call("GET", "/v2/organization/41/devices");
  ASSERT_EQ(devices.status, 200);
  ASSERT_EQ(devices.value.size(), 2u);
  // The row leaves out computerSystem and operatingSystem; for device 513 it would also lack
  // members the scenario never set.
  EXPECT_EQ(devices.value[0], json::parse(R"({
    "id": 512, "organizationId": 41, "locationId": 77, "nodeClass": "WINDOWS_WORKSTATION",
    "approvalStatus": "APPROVED", "systemName": "WS1", "lastContact": 1631110371.339})"));
  EXPECT_EQ(devices.value[1]["id"], 513);
  // after=512 starts the page at the next device id.
  EXPECT_EQ(Call("GET", "/v2/organization/41/devices?pageSize=1&after=512").value[0]["id"], 513);
  ExpectFailure(Call("GET", "/v2/organization/99/devices"), 404, "ORGANIZATION_NOT_FOUND");
}

TEST_F(NinjaSimulatorTest, QueriesFilterDevices) {
  struct Case {
    const char* df;
    std::vector<std::int64_t> ids;
  };
  // eq and = mean the same, and spaces around = are optional. in takes a list and ignores
  // duplicates. AND, in either case, intersects the conditions. Results come in id order, and no
  // match gives an empty list.
  const Case cases[] = {
      {"id eq 512", {512}},
      {"id = 513", {513}},
      {"id=513", {513}},
      {"org eq 41", {512, 513}},
      {"org = 6", {600}},
      {"id in (512,600)", {512, 600}},
      {"id in (600, 512, 600)", {512, 600}},
      {"id in (512, 513) AND id eq 513", {513}},
      {"id eq 513 AND org eq 6", {}},
      {"org in (6, 41) AND id eq 513", {513}},
      {"org = 41 and loc = 78", {513}},
      {"class in (MAC,LINUX_SERVER)", {513, 600}},
      {"id eq 999", {}},
  };
  for (const Case& c : cases) {
    const Answer answer = Call("GET", "/v2/queries/computer-systems?df=" + Escape(c.df));
    EXPECT_EQ(answer.status, 200) << c.df;
    EXPECT_EQ(DeviceIds(answer), c.ids) << c.df;
  }
  // A query with no df selects every device.
  EXPECT_EQ(DeviceIds(Call("GET", "/v2/queries/computer-systems?")),
            (std::vector<std::int64_t>{512, 513, 600}));
  // Device 513 has no operating-system row.
  EXPECT_EQ(DeviceIds(Call("GET", "/v2/queries/operating-systems?df=org+eq+41&pageSize=20")),
            (std::vector<std::int64_t>{512}));

  // A query row is the device's stored section plus its deviceId.
  const Answer row = Call("GET", "/v2/queries/operating-systems?df=id+eq+512&pageSize=20");
  EXPECT_EQ(row.value["results"][0],
            json::parse(R"({"name": "Windows 11", "needsReboot": true, "deviceId": 512})"));
}

TEST_F(NinjaSimulatorTest, QueriesRefuseFiltersTheyCannotRead) {
  // Refused filters: missing or non-numeric operands, an unknown operator or field, OR, an
  // unclosed or missing list, a dangling AND and trailing text.
  const char* filters[] = {"id eq",       "id like 5", "name eq x",
                           "id eq abc",   "id in (1,", "org = 6 OR id = 1",
                           "id eq 5 AND", "id in 5",   "id eq 5; drop"};
  for (const char* df : filters) {
    ExpectFailure(Call("GET", "/v2/queries/computer-systems?df=" + Escape(df)), 400,
                  "INVALID_DEVICE_FILTER");
  }
}

TEST_F(NinjaSimulatorTest, QueryPagesFollowTheCursor) {
  // Three devices with pageSize 2 give a first page with a cursor at offset 0 and count 2.
  const Answer first = Call("GET", "/v2/queries/computer-systems?pageSize=2");
  EXPECT_EQ(DeviceIds(first), (std::vector<std::int64_t>{512, 513}));
  const json& cursor = first.value["cursor"];
  EXPECT_EQ(cursor["offset"], 0);
  EXPECT_EQ(cursor["count"], 2);
  EXPECT_TRUE(cursor["expires"].is_number());

  // Following the cursor by name gives the next page at offset 2. Calling again past the last page
  // gives no rows rather than an error.
  const std::string next =
      "/v2/queries/computer-systems?cursor=" + cursor["name"].get<std::string>();
  const Answer second = Call("GET", next);
  EXPECT_EQ(DeviceIds(second), (std::vector<std::int64_t>{600}));
  EXPECT_EQ(second.value["cursor"]["offset"], 2);
  EXPECT_EQ(DeviceIds(Call("GET", next)), (std::vector<std::int64_t>{}));

  ExpectFailure(Call("GET", "/v2/queries/computer-systems?cursor=nope"), 400, "INVALID_CURSOR");
  ExpectFailure(Call("GET", "/v2/queries/computer-systems?pageSize=-1"), 400,
                "INVALID_ATTRIBUTE_VALUE");
}

TEST_F(NinjaSimulatorTest, CursorsExpireTenMinutesAfterTheirLastPage) {
  // Each page restarts the ten-minute expiry: two gaps of 599 s each pass, and a gap of 600 s ends
  // the cursor.
  const Answer first = Call("GET", "/v2/queries/computer-systems?pageSize=1");
  const std::string next =
      "/v2/queries/computer-systems?cursor=" + first.value["cursor"]["name"].get<std::string>();
  sim_->AdvanceClock(std::chrono::seconds(599));
  EXPECT_EQ(DeviceIds(Call("GET", next)), (std::vector<std::int64_t>{513}));
  sim_->AdvanceClock(std::chrono::seconds(599));
  EXPECT_EQ(DeviceIds(Call("GET", next)), (std::vector<std::int64_t>{600}));
  sim_->AdvanceClock(std::chrono::seconds(600));
  ExpectFailure(Call("GET", next), 400, "INVALID_CURSOR");
}

TEST(NinjaSimulatorScenarioTest, SectionFaultsApplyAndTheDumpHookIsSet) {
  json scenario = json::parse(kScenario);
  // Faults in the section are in place before any request. The first token POST gets the canned
  // 503 even without a grant_type, and the spent rule then lets the next POST reach the handler.
  scenario["ninja"]["faults"] = json::parse(
      R"([{"method": "POST", "path": "/ws/oauth/token", "action": "respond", "status": 503,
           "body": "busy", "contentType": "text/plain"}])");
  auto [sim, error] = Simulator::Start(scenario);
  ASSERT_FALSE(error) << error.text();
  httplib::Client client(sim->base_url());
  const auto refused = client.Post("/ws/oauth/token", "client_id=cid&client_secret=sec",
                                   "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "busy");
  const auto granted = client.Post("/ws/oauth/token",
                                   "client_id=cid&client_secret=sec&grant_type=client_credentials",
                                   "application/x-www-form-urlencoded");
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->status, 200);
  // Both requests are journaled, faulted or not.
  EXPECT_EQ(sim->server().Journal().size(), 2u);
  // The server's dump hook is set to the simulator's Dump.
  EXPECT_EQ(sim->server().Dump(), sim->Dump());

  scenario["ninja"]["faults"] = json::parse(R"([{"action": "boom"}])");
  // A bad fault is reported under ninja.faults with its index.
  EXPECT_THAT(Simulator::Start(scenario).error.text(), HasSubstr("ninja.faults[0]"));
}

}  // namespace
}  // namespace sim::ninja
