/*
 * Checks each organization, location, custom-field and device-query call in rmmapi against the
 * simulator: the method, path, query and body it sends, and how it reads the answer. Every
 * OperationsTest logs in during SetUp, so the token request is already done when the call under
 * test runs. The last test uses a plain httplib server instead, to see the raw request target that
 * the simulator's journal would split.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "sim_fixture.h"

namespace rmmapi_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

class OperationsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    LogIn();
  }

  // The only API call made so far.
  sim::Request OnlyCall() {
    // Any count other than one fails the test, and an empty Request is returned rather than
    // indexing an empty list.
    const auto calls = ApiCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? sim::Request{} : calls[0].request;
  }

  nlohmann::json CustomFieldsOf(int64_t organizationID) {
    return sim_->organization(organizationID).value().custom_fields;
  }
};

struct Sent {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
};

// The four parts are compared separately so every mismatch is reported, and an empty expected
// query or body requires an empty one in the request.
void ExpectSent(const sim::Request& request, const Sent& sent) {
  EXPECT_EQ(request.method, sent.method);
  EXPECT_EQ(request.path, sent.path);
  EXPECT_EQ(request.query, sent.query);
  EXPECT_EQ(request.body, sent.body);
}

TEST_F(OperationsTest, ListsOrganizationsAndTheirDevices) {
  const auto [organizations, error] = rmmapi::ListOrganizationsDetailed();
  ASSERT_FALSE(error) << error.text();
  ASSERT_TRUE(organizations.has_value());
  // The organizations arrive as 6 then 41, and the second one has a single location, checked by
  // its address.
  ASSERT_THAT(*organizations, ElementsAre(Field(&rmmapi::Organization::ID, 6),
                                          Field(&rmmapi::Organization::ID, 41)));
  const rmmapi::OrganizationDetailed& acme = (*organizations)[1];
  EXPECT_EQ(acme.Name, "Acme");
  ASSERT_TRUE(acme.Locations.has_value());
  EXPECT_THAT(*acme.Locations, ElementsAre(Field(&rmmapi::Location::Address, "2 Side St")));

  const auto [devices, devicesError] = rmmapi::ListOrganizationDevices(41);
  ASSERT_FALSE(devicesError) << devicesError.text();
  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ((*devices)[0].ID, 512);
  EXPECT_EQ((*devices)[0].ApprovalStatus, "APPROVED");
  EXPECT_EQ((*devices)[0].LastContact.instant().UnixSeconds(), 1'700'000'000);

  const auto calls = ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectSent(calls[0].request, {"GET", "/v2/organizations-detailed", "", ""});
  ExpectSent(calls[1].request, {"GET", "/v2/organization/41/devices", "", ""});
}

TEST_F(OperationsTest, EmptyAndNullListsStayApart) {
  // An empty array gives a present but empty list, while null gives no list at all, and neither
  // case is an error.
  Answer("/v2/organization/41/devices", 200, "[]");
  const auto empty = rmmapi::ListOrganizationDevices(41);
  ASSERT_FALSE(empty.error);
  ASSERT_TRUE(empty.value.has_value());
  EXPECT_TRUE(empty.value->empty());

  Answer("/v2/organizations-detailed", 200, "null");
  const auto absent = rmmapi::ListOrganizationsDetailed();
  ASSERT_FALSE(absent.error);
  EXPECT_FALSE(absent.value.has_value());
}

TEST_F(OperationsTest, CreateOrganizationFromTheTemplate) {
  rmmapi::OrganizationDetailed organization;
  organization.Name = "A & B";
  organization.Description = "1 rue X";
  organization.Tags.emplace();  // present but empty: left out like an absent list
  const auto [created, error] = rmmapi::CreateOrganization(6, organization);
  ASSERT_FALSE(error) << error.text();

  ExpectSent(OnlyCall(), {"POST", "/v2/organizations", "templateOrganizationId=6",
                          "{\"name\":\"A \\u0026 B\",\"description\":\"1 rue X\"}\n"});
  EXPECT_NE(created.ID, 0);
  EXPECT_EQ(created.Name, "A & B");
  ASSERT_TRUE(created.Locations.has_value());
  ASSERT_EQ(created.Locations->size(), 1u);
  EXPECT_NE((*created.Locations)[0].ID, 0);
  EXPECT_TRUE(sim_->organization(created.ID).has_value());
}

TEST_F(OperationsTest, CreateOrganizationWithoutTemplateHasNoQuery) {
  rmmapi::OrganizationDetailed organization;
  organization.Name = "Solo";
  // A template ID of 0 means no query at all.
  ASSERT_FALSE(rmmapi::CreateOrganization(0, organization).error);
  ExpectSent(OnlyCall(), {"POST", "/v2/organizations", "", "{\"name\":\"Solo\"}\n"});
}

TEST_F(OperationsTest, UpdateOrganizationSendsTheChangeWithoutTheID) {
  rmmapi::Organization change;
  change.ID = 41;
  change.Name = "Acme & Co";
  change.Description = "new";
  ASSERT_FALSE(rmmapi::UpdateOrganization(change));

  // The ID goes only in the path, and the body holds just the changed fields.
  ExpectSent(OnlyCall(), {"PATCH", "/v2/organization/41", "",
                          "{\"name\":\"Acme \\u0026 Co\",\"description\":\"new\"}\n"});
  EXPECT_EQ(change.ID, 41) << "the caller's copy is left alone";
  EXPECT_EQ(sim_->organization(41)->name, "Acme & Co");
}

TEST_F(OperationsTest, UpdateOrganizationNeedsAnID) {
  rmmapi::testing::ForgetToken();  // not even a token request may go out
  rmmapi::Organization change;
  change.Name = "x";
  // The ID check comes before anything is sent, including the token request that ForgetToken would
  // otherwise force.
  EXPECT_EQ(rmmapi::UpdateOrganization(change).text(), "organization ID required");
  EXPECT_EQ(Journal().size(), 1u) << "only the fixture's login";
}

TEST_F(OperationsTest, SetOrganizationCustomFieldsSendsEveryEntryInNameOrder) {
  rmmapi::CustomFields fields = rmmapi::CustomFields::Empty();
  fields.Set("salesforce", "A2");
  fields.Set("contratTelecom", false);
  ASSERT_FALSE(rmmapi::SetOrganizationCustomFields(41, fields));

  // Entries go out sorted by name. The stored fields show that the update merges: seats was not
  // sent and keeps its earlier value.
  ExpectSent(OnlyCall(), {"PATCH", "/v2/organization/41/custom-fields", "",
                          "{\"contratTelecom\":false,\"salesforce\":\"A2\"}\n"});
  EXPECT_EQ(CustomFieldsOf(41),
            nlohmann::json({{"salesforce", "A2"}, {"contratTelecom", false}, {"seats", 42}}));
}

TEST_F(OperationsTest, GetCustomFieldsReplacesTheRecordsFields) {
  rmmapi::OrganizationDetailed organization;
  organization.ID = 41;
  ASSERT_FALSE(rmmapi::GetCustomFields(organization));
  ExpectSent(OnlyCall(), {"GET", "/v2/organization/41/custom-fields", "", ""});
  EXPECT_EQ(organization.Fields.StringField("salesforce"), "A1");
  EXPECT_EQ(organization.Fields.StringField("contratTelecom"), "false");
  EXPECT_EQ(organization.Fields.StringField("seats"), "42");

  Answer("/v2/organization/41/custom-fields", 500, R"({"resultCode":"FAILURE"})");
  // On a 500 the error quotes the status and body, and the record's fields end up absent instead
  // of keeping what the first call loaded.
  EXPECT_EQ(rmmapi::GetCustomFields(organization).text(),
            R"(error bad status code '500' : {"resultCode":"FAILURE"})");
  EXPECT_FALSE(organization.Fields.present());
}

TEST_F(OperationsTest, UpdateLocationNamesTheLocationByPath) {
  rmmapi::Location location;
  location.Name = "Principal";
  location.Address = "3 New St";
  ASSERT_FALSE(rmmapi::UpdateLocation(41, 77, location));
  ExpectSent(OnlyCall(), {"PATCH", "/v2/organization/41/locations/77", "",
                          "{\"name\":\"Principal\",\"address\":\"3 New St\"}\n"});
  EXPECT_EQ(sim_->organization(41)->locations[0].address, "3 New St");
}

TEST_F(OperationsTest, DeviceQueriesReadTheFirstPage) {
  const auto [systems, error] = rmmapi::QueryComputerSystems("id eq 512", 20);
  ASSERT_FALSE(error) << error.text();
  ASSERT_TRUE(systems.Results.has_value());
  ASSERT_EQ(systems.Results->size(), 1u);
  EXPECT_EQ((*systems.Results)[0].Manufacturer, "Dell");
  EXPECT_EQ((*systems.Results)[0].DeviceID, 512);

  const auto [os, osError] = rmmapi::QueryOperatingSystems("id eq 512", 20);
  ASSERT_FALSE(osError) << osError.text();
  ASSERT_TRUE(os.Results.has_value());
  ASSERT_EQ(os.Results->size(), 1u);
  EXPECT_EQ((*os.Results)[0].Name, "Windows 11");
  EXPECT_TRUE((*os.Results)[0].NeedsReboot);

  const auto calls = ApiCalls();
  ASSERT_EQ(calls.size(), 2u);
  // The filter is escaped into df and followed by the page size.
  ExpectSent(calls[0].request,
             {"GET", "/v2/queries/computer-systems", "df=id+eq+512&pageSize=20", ""});
  ExpectSent(calls[1].request,
             {"GET", "/v2/queries/operating-systems", "df=id+eq+512&pageSize=20", ""});

  // A null cursor with no results gives a present, empty list.
  Answer("/v2/queries/computer-systems", 200, R"({"cursor":null,"results":[]})");
  const auto none = rmmapi::QueryComputerSystems("id eq 999", 20);
  ASSERT_FALSE(none.error);
  ASSERT_TRUE(none.value.Results.has_value());
  EXPECT_TRUE(none.value.Results->empty());
}

// The simulator's journal splits the target at "?", so the bare "?" is seen by a plain server.
TEST(QueryTarget, EmptyQueryKeepsItsQuestionMark) {
  // There is no simulator here: the token POST gets a fixed answer, and every GET records its raw
  // target.
  httplib::Server server;
  std::vector<std::string> targets;
  server.Post("/ws/oauth/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"t","expires_in":3600})", "application/json");
  });
  server.Get(".*", [&targets](const httplib::Request& req, httplib::Response& res) {
    targets.push_back(req.target);
    res.set_content(R"({"results":[]})", "application/json");
  });
  // bind_to_any_port picks a free loopback port, and listening runs on its own thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&server] { server.listen_after_bind(); });

  // ForgetToken and SetBaseURL send the login to this server instead of the simulator.
  rmmapi::testing::ForgetToken();
  rmmapi::SetBaseURL("http://127.0.0.1:" + std::to_string(port));
  ASSERT_FALSE(rmmapi::Login("id", "secret", "scope"));
  // An empty filter and a page size of 0 leave nothing after the ?, while -1 is still sent as
  // pageSize=-1.
  EXPECT_FALSE(rmmapi::QueryComputerSystems("", 0).error);
  EXPECT_FALSE(rmmapi::QueryOperatingSystems("", -1).error);
  rmmapi::testing::SetTimeout(std::chrono::seconds(60));  // closes the kept-alive connection
  // The server is stopped and its thread joined before targets is read, so the handler no longer
  // writes to it.
  server.stop();
  listener.join();
  // The token is dropped again so that it does not follow later tests to a server that is gone.
  rmmapi::testing::ForgetToken();
  EXPECT_THAT(targets, ElementsAre("/v2/queries/computer-systems?",
                                   "/v2/queries/operating-systems?pageSize=-1"));
}

}  // namespace
}  // namespace rmmapi_test
