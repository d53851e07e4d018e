/*
 * Drives a live Simulator through an httplib client, first over SOAP to log in and then over REST
 * to query and upsert. The fixture starts a fresh simulator from kScenario for each test, with
 * batchSize 2 so that most queries span several pages. REST helpers send session_ as a Bearer
 * token, so LogIn must run before them. Without it, the Authorization header is just "Bearer ".
 * The helpers build login envelopes, percent-encode SOQL, and walk every page of a result while
 * checking the paging contract. The tests also read the simulator's own view, through Accounts(),
 * Assets(), ApiUsage() and the server journal, to confirm what each HTTP answer did.
 */
#include "sim/salesforce/simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

#include "sim/salesforce/ids.h"

namespace sim::salesforce {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The 18-character form of the scenario's first account, used as the new Compte__c value when an
// asset is updated.
constexpr const char* kFallbackAccount = "0012p00002MLt0VAAT";

// Active: Client with a managed-services, cloud or security contract. The rest is dead, among
// them accounts whose Type is null, which Salesforce counts as != 'Client'.
const json kScenario = R"({
  "orgId": "00D5g000000AsSyEAK",
  "batchSize": 2,
  "users": [{"username": "ops&co@example.com", "password": "p&ss<1", "securityToken": "TOK",
             "clientId": "sync&1", "fullName": "Ops Team", "email": "ops@example.com"}],
  "accounts": [
    {"Id": "0012p00002MLt0VAAT", "Name": "Fallback", "Type": "Other"},
    {"Name": "Alpha", "Type": "Client", "Contrat_Infogerance_actif__c": true,
     "Supervision_Appel_client_n_cessaire__c": true,
     "BillingAddress": {"street": "1 rue de la Paix", "postalCode": "75002", "city": "Paris",
                        "country": "France"}},
    {"Name": "Bravo", "Type": "Client", "Contrat_Cloud_Computing_actif__c": true},
    {"Name": "Charlie", "Type": "client", "Contrat_Cybersecurite_actif__c": true,
     "BillingAddress": {"city": "Lyon"}},
    {"Name": "Delta", "Type": "Prospect", "Contrat_Infogerance_actif__c": true},
    {"Name": "Echo", "Type": "Client", "Contrat_Internet_et_Telecom_actif__c": true},
    {"Name": "Foxtrot", "Contrat_Infogerance_actif__c": true}
  ],
  "assets": [
    {"ExternalID__c": "dup", "Name": "twin 1", "Compte__c": "0012p00002MLt0VAAT"},
    {"ExternalID__c": "DUP", "Name": "twin 2"}
  ]
})"_json;

// kActive and kDead are the two statements of the synchronisation job. kDead is the De Morgan
// negation of kActive, so every one of the seven accounts should land in exactly one of them.
constexpr const char* kActive =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type = 'Client' AND (Contrat_Infogerance_actif__c = true OR "
    "Contrat_Cloud_Computing_actif__c = true OR Contrat_Cybersecurite_actif__c = true)";
// Foxtrot has a null Type, and Type != 'Client' counts it as true, so it lands here rather than in
// neither list.
constexpr const char* kDead =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type != 'Client' OR (Contrat_Infogerance_actif__c = false AND "
    "Contrat_Cloud_Computing_actif__c = false AND Contrat_Cybersecurite_actif__c = false)";

// Only '&' and '<' are replaced. That is enough for element text, the one place this is used,
// while quotes and '>' pass through unchanged.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Builds a partner-API login envelope. The client id goes in the CallOptions header, and the
// default "sync&1" matches the scenario's clientId, so a different one is refused. Callers pass
// the password and security token already joined together.
std::string LoginEnvelope(std::string_view user, std::string_view password,
                          std::string_view client = "sync&1") {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/" xmlns:urn="urn:partner.soap.sforce.com">
  <env:Header><urn:CallOptions><urn:client>)" +
         XmlEscape(client) + R"(</urn:client><urn:defaultNamespace>sf</urn:defaultNamespace>
  </urn:CallOptions></env:Header>
  <env:Body><n1:login xmlns:n1="urn:partner.soap.sforce.com">
    <n1:username>)" +
         XmlEscape(user) + "</n1:username>\n    <n1:password>" + XmlEscape(password) +
         "</n1:password>\n  </n1:login></env:Body>\n</env:Envelope>";
}

// The text of the first element `name` in `xml`.
std::string Between(const std::string& xml, const std::string& name) {
  // The opening and closing tags are looked for independently and must match "<name>" exactly. An
  // element that carries attributes, or one that is missing, therefore yields "".
  const std::size_t start = xml.find("<" + name + ">");
  const std::size_t end = xml.find("</" + name + ">");
  if (start == std::string::npos || end == std::string::npos) return "";
  // The offset skips the opening tag. For "userId" (6 characters) the text starts at start + 8,
  // and its length is end - start - 8.
  return xml.substr(start + name.size() + 2, end - start - name.size() - 2);
}

// Escapes a SOQL text as a query component, blanks as "+".
std::string Component(std::string_view text) {
  // Unreserved characters are kept, a blank becomes '+', and every other byte becomes %XX in
  // upper-case hex. For example "'" (0x27) becomes "%27" and "=" becomes "%3D".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char raw : text) {
    // The unsigned cast keeps isalnum defined for bytes above 0x7F and keeps both nibbles within
    // 0..15 as indexes into kHex.
    const auto c = static_cast<unsigned char>(raw);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += raw;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

class SalesforceSimulatorTest : public ::testing::Test {
 protected:
  // Every test gets its own simulator, so the usage counter, sessions, assets and journal all
  // start from the scenario.
  void SetUp() override { Start(kScenario); }

  void Start(const json& scenario) {
    auto [started, error] = Simulator::FromJson(scenario);
    // If FromJson fails, the ASSERT leaves Start early, before sim_ and client_ are set.
    ASSERT_FALSE(error) << error.text();
    sim_ = std::move(started);
    client_ = std::make_unique<httplib::Client>(sim_->base_url());
    // Component already encodes the query, so client-side encoding is turned off and the path goes
    // out exactly as built.
    client_->set_url_encode(false);
    client_->set_read_timeout(std::chrono::seconds(10));
  }

  httplib::Result PostLogin(const std::string& body, const std::string& version = "51.0") {
    // The API version is part of the login path, and the server URL it answers echoes it. The
    // SOAPAction is sent unquoted here, while the refusal test sends it quoted.
    return client_->Post(("/services/Soap/u/" + version).c_str(),
                         {{"SOAPAction", "login"}, {"charset", "UTF-8"}}, body, "text/xml");
  }

  // Logs in as the scenario's user and keeps the session for the REST calls.
  void LogIn() {
    // The password argument is the scenario password immediately followed by its security token
    // "TOK".
    auto answer = PostLogin(LoginEnvelope("ops&co@example.com", "p&ss<1TOK"));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    // session_ becomes "" if the answer has no sessionId element.
    session_ = Between(answer->body, "sessionId");
  }

  // The Bearer scheme is required: the same session sent without it is refused with 401.
  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + session_}}; }

  httplib::Result Get(const std::string& path) { return client_->Get(path.c_str(), Auth()); }
  httplib::Result Query(std::string_view soql) {
    return Get("/services/data/v51.0/query?q=" + Component(soql));
  }
  // Upserts an Asset_RMM__c by an external-id field and key with PATCH. The default field is the
  // scenario schema's external id, and a field that is not one answers 404.
  httplib::Result Upsert(const std::string& key, const std::string& body,
                         const std::string& field = "ExternalID__c") {
    return client_->Patch(
        ("/services/data/v51.0/sobjects/Asset_RMM__c/" + field + "/" + key).c_str(), Auth(), body,
        "application/json");
  }

  // Reads every page of `soql`, checking the paging contract on the way.
  std::vector<json> AllRecords(std::string_view soql) {
    // Follows nextRecordsUrl until done is true. It checks that totalSize is the same on every
    // page, that each page before the last holds exactly batchSize (2) records, and that the
    // locator has the form 01g plus 15 characters, '-', and an offset. It also checks that the
    // number of records gathered equals totalSize.
    std::vector<json> records;
    std::optional<json> total;
    // The loop also ends if a request fails at the transport level, leaving what has been gathered
    // so far.
    for (auto answer = Query(soql); answer;) {
      EXPECT_EQ(answer->status, 200) << answer->body;
      const json body = json::parse(answer->body);
      records.insert(records.end(), body["records"].begin(), body["records"].end());
      // On the first page total is still empty, so the value is compared with itself, and later
      // pages must repeat it.
      EXPECT_EQ(body["totalSize"], total.value_or(body["totalSize"]));
      total = body["totalSize"];
      if (body["done"] == true) {
        EXPECT_FALSE(body.contains("nextRecordsUrl"));
        break;
      }
      EXPECT_EQ(body["records"].size(), 2u);
      const std::string next = body["nextRecordsUrl"];
      EXPECT_THAT(next, MatchesRegex("/services/data/v51\\.0/query/01g[0-9A-Za-z]{15}-[0-9]+"));
      answer = Get(next);
    }
    // totalSize is JSON, so the count is wrapped in json for the comparison.
    EXPECT_EQ(json(records.size()), total);
    return records;
  }

  // Only Name is selected, and a set is returned, so the order of results plays no part in the
  // comparison.
  std::set<std::string> Names(std::string_view where) {
    std::set<std::string> names;
    for (const json& r :
         AllRecords(std::string("SELECT Name FROM Account WHERE ") + std::string(where))) {
      names.insert(r["Name"].get<std::string>());
    }
    return names;
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
};

TEST_F(SalesforceSimulatorTest, LoginAnswersTheSessionOnOneLine) {
  // The upper-cased user name still logs in, so user names are matched without regard to case.
  auto answer = PostLogin(LoginEnvelope("OPS&CO@example.com", "p&ss<1TOK"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_THAT(answer->get_header_value("Content-Type"), StartsWith("text/xml"));
  const std::string& body = answer->body;
  // The whole answer is one line, starting with an upper-case UTF-8 declaration and a soapenv
  // envelope.
  EXPECT_EQ(body.find('\n'), std::string::npos);
  EXPECT_THAT(body, StartsWith(R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope )"));
  // Both the server URL and the session id carry the 15-character org id: "00D5g000000AsSyEAK"
  // with its 3-character suffix dropped is "00D5g000000AsSy".
  EXPECT_EQ(Between(body, "serverUrl"), sim_->base_url() + "/services/Soap/u/51.0/00D5g000000AsSy");
  EXPECT_THAT(Between(body, "sessionId"), MatchesRegex("00D5g000000AsSy![A-Za-z0-9._]+"));
  EXPECT_EQ(Between(body, "userId"), sim_->settings().users[0].id);
  // The user name is echoed as the scenario gives it, not as the request spelled it, and with '&'
  // escaped.
  EXPECT_EQ(Between(body, "userName"), "ops&amp;co@example.com");
  EXPECT_EQ(Between(body, "userFullName"), "Ops Team");
  EXPECT_EQ(Between(body, "userEmail"), "ops@example.com");
  EXPECT_EQ(Between(body, "sessionSecondsValid"), "7200");
  EXPECT_EQ(CanonicalId(Between(body, "userId")), Between(body, "userId"));

  // Another version answers with its own server URL.
  auto v58 = PostLogin(LoginEnvelope("ops&co@example.com", "p&ss<1TOK"), "58.0");
  ASSERT_TRUE(v58);
  EXPECT_THAT(Between(v58->body, "serverUrl"), HasSubstr("/services/Soap/u/58.0/"));
}

// Every refusal is an HTTP 500 SOAP fault declaring the fault namespace. All four credential
// mismatches and a foreign client id yield the identical INVALID_LOGIN fault. A malformed
// envelope, a missing password and a SOAPAction other than login yield a soapenv:Client fault. An
// element other than login names the unsupported operation.
TEST_F(SalesforceSimulatorTest, LoginRefusalsAreSoapFaults) {
  const std::string invalid_login =
      "<faultcode>sf:INVALID_LOGIN</faultcode><faultstring>INVALID_LOGIN: Invalid username, "
      "password, security token; or user locked out.</faultstring><detail><sf:LoginFault "
      "xsi:type=\"sf:LoginFault\"><sf:exceptionCode>INVALID_LOGIN</sf:exceptionCode>"
      "<sf:exceptionMessage>Invalid username, password, security token; or user locked out."
      "</sf:exceptionMessage></sf:LoginFault></detail>";
  const struct {
    const char* name;
    std::string body;
    httplib::Headers headers;
    std::string expected;
  } cases[] = {
      {"wrong password", LoginEnvelope("ops&co@example.com", "p&ss<2TOK"), {}, invalid_login},
      {"token missing", LoginEnvelope("ops&co@example.com", "p&ss<1"), {}, invalid_login},
      {"blank between", LoginEnvelope("ops&co@example.com", "p&ss<1 TOK"), {}, invalid_login},
      {"unknown user", LoginEnvelope("nobody@example.com", "p&ss<1TOK"), {}, invalid_login},
      {"other client id",
       LoginEnvelope("ops&co@example.com", "p&ss<1TOK", "sync"),
       {},
       invalid_login},
      // The user name must arrive escaped: a raw "&" makes the envelope malformed.
      {"unescaped",
       "<Envelope><Body><login><username>ops&co</username></login></Body>"
       "</Envelope>",
       {},
       "<faultcode>soapenv:Client</faultcode>"},
      {"no password",
       "<e:Envelope xmlns:e='x'><e:Body><login><username>u</username></login>"
       "</e:Body></e:Envelope>",
       {},
       "<faultcode>soapenv:Client</faultcode>"},
      {"other operation",
       "<Envelope><Body><logout/></Body></Envelope>",
       {},
       "No operation available for request {urn:partner.soap.sforce.com}logout"},
      {"other action",
       LoginEnvelope("ops&co@example.com", "p&ss<1TOK"),
       {{"SOAPAction", "query"}},
       "<faultcode>soapenv:Client</faultcode>"},
  };
  for (const auto& c : cases) {
    // Cases with no headers of their own send the quoted "\"login\"" action, which is accepted
    // like the unquoted one. A case's own headers replace it entirely.
    httplib::Headers headers =
        c.headers.empty() ? httplib::Headers{{"SOAPAction", "\"login\""}} : c.headers;
    auto answer = client_->Post("/services/Soap/u/51.0", headers, c.body, "text/xml");
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 500) << c.name;
    EXPECT_THAT(answer->body, HasSubstr(c.expected)) << c.name;
    EXPECT_THAT(answer->body, HasSubstr(R"(xmlns:sf="urn:fault.partner.soap.sforce.com")"));
  }
}

// Refused REST calls answer 401 with INVALID_SESSION_ID and do not count. Sforce-Limit-Info still
// reports api-usage=0/15000 on them. Each authorised call adds one, whatever its API version. The
// login itself is not counted.
TEST_F(SalesforceSimulatorTest, RestNeedsALiveSessionAndCountsCalls) {
  LogIn();
  const std::string path = "/services/data/v51.0/query?q=" + Component("SELECT Id FROM Account");
  const struct {
    const char* name;
    httplib::Headers headers;
  } refused[] = {
      {"no header", {}},
      {"unknown session", {{"Authorization", "Bearer 00D5g000000AsSy!nope"}}},
      {"no scheme", {{"Authorization", session_}}},
  };
  for (const auto& c : refused) {
    auto answer = client_->Get(path.c_str(), c.headers);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 401) << c.name;
    EXPECT_EQ(answer->body,
              R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])");
    EXPECT_EQ(answer->get_header_value("Sforce-Limit-Info"), "api-usage=0/15000");
  }
  // The counter advances by one per call, and the header reports the value after counting this
  // call.
  for (const char* expected : {"api-usage=1/15000", "api-usage=2/15000"}) {
    auto answer = Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Sforce-Limit-Info"), expected);
  }
  // Other API versions are served as well.
  auto v45 = Get("/services/data/v45.0/query?q=" + Component("SELECT Id FROM Account"));
  ASSERT_TRUE(v45);
  EXPECT_EQ(v45->status, 200);
  // Two v51.0 calls plus the v45.0 call make 3.
  EXPECT_EQ(sim_->ApiUsage(), 3);

  // After ExpireSessions the session obtained at login is refused again with 401.
  sim_->ExpireSessions();
  auto expired = Get(path);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 401);
}

// Charlie's Type "client" still counts as Client, and Echo's only contract is not one of the three
// active ones, so Echo is dead. With batchSize 2, three active and four dead accounts each take
// two pages.
TEST_F(SalesforceSimulatorTest, TheJobsTwoStatementsSplitTheAccountsAcrossPages) {
  LogIn();
  std::set<std::string> active;
  for (const json& r : AllRecords(kActive)) active.insert(r["Name"].get<std::string>());
  EXPECT_EQ(active, (std::set<std::string>{"Alpha", "Bravo", "Charlie"}));
  std::set<std::string> dead;
  for (const json& r : AllRecords(kDead)) dead.insert(r["Name"].get<std::string>());
  EXPECT_EQ(dead, (std::set<std::string>{"Fallback", "Delta", "Echo", "Foxtrot"}));
}

// A record starts with attributes, then lists fields in SELECT order. BillingAddress is a compound
// of nine members in alphabetical order, with the members never given set to null. An account
// without an address renders null.
TEST_F(SalesforceSimulatorTest, RecordsFollowTheSelectOrderWithCompoundAddress) {
  LogIn();
  auto answer = Query(std::string(kActive) + " ORDER BY Name");
  ASSERT_TRUE(answer);
  const json page = json::parse(answer->body);
  // Accounts() follows scenario order, so index 1 is Alpha. ORDER BY Name also puts Alpha first on
  // the page, ahead of Bravo.
  const std::string alpha_id = sim_->Accounts()[1]["Id"];
  const std::string expected =
      R"({"attributes":{"type":"Account","url":"/services/data/v51.0/sobjects/Account/)" +
      alpha_id + R"("},"Name":"Alpha","Id":")" + alpha_id +
      R"(","BillingAddress":{"city":"Paris","country":"France","geocodeAccuracy":null,)"
      R"("latitude":null,"longitude":null,"postalCode":"75002","state":null,)"
      R"("street":"1 rue de la Paix"},"Contrat_Infogerance_actif__c":true,)"
      R"("Contrat_Cloud_Computing_actif__c":false,"Contrat_Cybersecurite_actif__c":false,)"
      R"("Contrat_Internet_et_Telecom_actif__c":false,)"
      R"("Supervision_Appel_client_n_cessaire__c":true,"Type":"Client"})";
  // Compare the raw text: member order is part of the answer.
  const std::size_t start = answer->body.find(R"({"attributes")");
  // The text from the first record's opening brace is compared, since parsed JSON would not keep
  // member order.
  EXPECT_EQ(answer->body.substr(start, expected.size()), expected);
  EXPECT_EQ(page["records"][1]["Name"], "Bravo");
  EXPECT_TRUE(page["records"][1]["BillingAddress"].is_null());
  EXPECT_EQ(page["records"][1]["Id"].get<std::string>().size(), 18u);
}

// Text comparisons ignore case: 'CLIENT' matches Client and client, and != 'Client' excludes
// Charlie. A null Type fails = and IN but satisfies != and NOT IN, so Foxtrot appears with the
// negations. BillingCity reads the city inside BillingAddress, and a missing city satisfies !=
// 'Paris'. A 15-character Id matches its 18-character record. An escaped quote parses as part of
// the literal.
TEST_F(SalesforceSimulatorTest, FiltersTreatNullAsSalesforceDoes) {
  LogIn();
  using Names_ = std::set<std::string>;
  const struct {
    const char* where;
    Names_ names;
  } cases[] = {
      {"Type != 'Client'", {"Fallback", "Delta", "Foxtrot"}},
      {"Type = 'CLIENT'", {"Alpha", "Bravo", "Charlie", "Echo"}},
      {"Type = null", {"Foxtrot"}},
      {"Type != null AND Contrat_Infogerance_actif__c = true", {"Alpha", "Delta"}},
      {"NOT Type = 'Client'", {"Fallback", "Delta", "Foxtrot"}},
      {"Type IN ('Prospect', 'Other')", {"Fallback", "Delta"}},
      {"Type NOT IN ('Client', 'Other')", {"Delta", "Foxtrot"}},
      {"BillingCity != 'Paris' AND Contrat_Infogerance_actif__c = true", {"Delta", "Foxtrot"}},
      {"Id = '0012p00002MLt0V'", {"Fallback"}},
      {"Name = 'It\\'s'", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Names(c.where), c.names) << c.where;
  }
}

// Each refusal is HTTP 400 with an array of {message, errorCode}. Where a position is given, the
// message quotes the statement, puts a caret under the offending token and reports a 1-based
// Row:Column. "SELECT Id, " is 11 characters, so Nme sits at column 12. "SELECT Id " is 10, so
// FORM sits at column 11. Mixing AND and OR without parentheses is refused at the OR. An empty
// statement has its own message.
TEST_F(SalesforceSimulatorTest, UnreadableOrUnknownQueriesAreRefused) {
  LogIn();
  const struct {
    const char* soql;
    const char* code;
    const char* message;
  } cases[] = {
      {"SELECT Id, Nme FROM Account", "INVALID_FIELD",
       "\nSELECT Id, Nme FROM Account\n           ^\nERROR at Row:1:Column:12\nNo such column "
       "'Nme' on entity 'Account'. If you are attempting to use a custom field, be sure to "
       "append the '__c' after the custom field name. Please reference your WSDL or the "
       "describe call for the appropriate names."},
      {"SELECT Id FORM Account", "MALFORMED_QUERY",
       "\nSELECT Id FORM Account\n          ^\nERROR at Row:1:Column:11\nunexpected token: "
       "'FORM'"},
      {"SELECT Id FROM Account WHERE Type = 'Client' AND Name = 'a' OR Name = 'b'",
       "MALFORMED_QUERY", "unexpected token: 'OR'"},
      {"SELECT Id FROM Account WHERE Name = 'open", "MALFORMED_QUERY", "expecting '''"},
      {"SELECT Id FROM Account WHERE", "MALFORMED_QUERY", "unexpected token: <EOF>"},
      {"SELECT Id FROM Account WHERE Contrat_Infogerance_actif__c = 'true'", "INVALID_FIELD",
       "must be of type boolean and should not be enclosed in quotes"},
      {"SELECT Id FROM Account WHERE Name = true", "INVALID_FIELD",
       "must be of type string and should be enclosed in quotes"},
      {"SELECT Id FROM Account WHERE BillingAddress = null", "INVALID_FIELD",
       "can not be filtered"},
      {"SELECT Id FROM Account WHERE Id = 'xyz'", "INVALID_QUERY_FILTER_OPERATOR",
       "invalid ID field: xyz"},
      {"SELECT Id FROM Acount", "INVALID_TYPE", "sObject type 'Acount' is not supported."},
      {"", "MALFORMED_QUERY", "A query string has to be specified"},
  };
  for (const auto& c : cases) {
    auto answer = Query(c.soql);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << c.soql;
    const json body = json::parse(answer->body);
    EXPECT_EQ(body[0]["errorCode"], c.code) << c.soql;
    EXPECT_THAT(body[0]["message"].get<std::string>(), HasSubstr(c.message)) << c.soql;
  }
  // A locator of the right shape that was never issued is refused as INVALID_QUERY_LOCATOR.
  auto locator = Get("/services/data/v51.0/query/01g5g000000AAAAAAA-2");
  ASSERT_TRUE(locator);
  EXPECT_EQ(locator->status, 400);
  EXPECT_EQ(json::parse(locator->body)[0]["errorCode"], "INVALID_QUERY_LOCATOR");
}

TEST_F(SalesforceSimulatorTest, UpsertCreatesThenUpdatesByExternalId) {
  LogIn();
  const std::string alpha = sim_->Accounts()[1]["Id"];
  const std::string body = R"({"Compte__c":")" + alpha +
                           R"(","Domain__c":"corp.local",)"
                           R"("Emplacement__c":"Principal","Hyperviseur__c":false,)"
                           R"("LastReport__c":"2024-04-02T15:01:46+02:00",)"
                           R"("Machine_Virtuelle__c":true,"Model__c":"OptiPlex 7090",)"
                           R"("Name":"PC-ACCUEIL","OSCategory__c":"WINDOWS_WORKSTATION",)"
                           R"("OSName__c":"Windows 11 Pro","Serial__c":"","Vendor__c":"Dell"})";
  // The first upsert for key "512" creates the asset. It answers 201 with created true and a
  // Location header holding the new a0X id in canonical form.
  auto created = Upsert("512", body);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  const json result = json::parse(created->body);
  const std::string id = result["id"];
  EXPECT_EQ(created->body, R"({"id":")" + id + R"(","success":true,"errors":[],"created":true})");
  EXPECT_THAT(id, StartsWith("a0X"));
  EXPECT_EQ(CanonicalId(id), id);
  EXPECT_EQ(created->get_header_value("Location"),
            "/services/data/v51.0/sobjects/Asset_RMM__c/" + id);

  const json stored = sim_->Assets().back();
  EXPECT_EQ(stored["Id"], id);
  EXPECT_EQ(stored["ExternalID__c"], "512");
  EXPECT_EQ(stored["Compte__c"], alpha);
  // The +02:00 time 15:01:46 is stored as 13:01:46.000+0000.
  EXPECT_EQ(stored["LastReport__c"], "2024-04-02T13:01:46.000+0000");
  EXPECT_FALSE(stored.contains("Serial__c"));  // empty text is stored as no value

  // The second upsert for the same key updates it: the answer is 200 with the same id and created
  // false. A null value clears Domain__c, fields left out (Model__c) keep their values, and the
  // lookup changes account.
  auto updated = Upsert("512", R"({"Name":"PC-ACCUEIL-2","Domain__c":null,"Compte__c":")" +
                                   std::string(kFallbackAccount) + R"("})");
  ASSERT_TRUE(updated);
  ASSERT_EQ(updated->status, 200) << updated->body;
  EXPECT_EQ(updated->body, R"({"id":")" + id + R"(","success":true,"errors":[],"created":false})");
  const json after = sim_->Assets().back();
  EXPECT_EQ(after["Name"], "PC-ACCUEIL-2");
  EXPECT_FALSE(after.contains("Domain__c"));
  EXPECT_EQ(after["Model__c"], "OptiPlex 7090");
  EXPECT_EQ(after["Compte__c"], kFallbackAccount);
  // The two scenario assets plus the one created make 3, since the update added none.
  EXPECT_EQ(sim_->Assets().size(), 3u);

  // The stored asset reads back through SOQL as the service renders it.
  auto read = Query(
      "SELECT Name, LastReport__c, Machine_Virtuelle__c, Serial__c FROM "
      "Asset_RMM__c WHERE ExternalID__c = '512'");
  ASSERT_TRUE(read);
  const json record = json::parse(read->body)["records"][0];
  EXPECT_EQ(record["LastReport__c"], "2024-04-02T13:01:46.000+0000");
  EXPECT_EQ(record["Machine_Virtuelle__c"], true);
  // The empty Serial__c given at creation reads back as null, and the datetime is read back in its
  // UTC form.
  EXPECT_TRUE(record["Serial__c"].is_null());
}

// Every refusal answers with an error array and stores nothing. Several messages name a field by
// its label rather than its API name, as with "Nom de l'asset", "Dernier rapport" and "Compte". Id
// and the key field may not appear in the body. Unreadable JSON is reported with its line and
// column. A field that is not an external id answers 404.
TEST_F(SalesforceSimulatorTest, UpsertRefusesWhatTheSchemaForbids) {
  LogIn();
  const struct {
    const char* name;
    std::string field;
    std::string body;
    int status;
    std::string code;
    std::string message;
  } cases[] = {
      {"unknown field", "ExternalID__c", R"({"Name":"x","Colour__c":"red"})", 400, "INVALID_FIELD",
       "No such column 'Colour__c' on sobject of type Asset_RMM__c"},
      {"too long", "ExternalID__c", R"({"Name":")" + std::string(81, 'n') + R"("})", 400,
       "STRING_TOO_LONG",
       "Nom de l'asset: data value too large: " + std::string(81, 'n') + " (max length=80)"},
      {"bad date-time", "ExternalID__c", R"({"Name":"x","LastReport__c":"02/04/2024"})", 400,
       "JSON_PARSER_ERROR",
       "Cannot deserialize instance of datetime from VALUE_STRING value "
       "02/04/2024"},
      {"year one", "ExternalID__c", R"({"Name":"x","LastReport__c":"0001-01-01T00:00:00Z"})", 400,
       "FIELD_INTEGRITY_EXCEPTION", "Dernier rapport: invalid date: 0001-01-01T00:00:00Z"},
      {"missing account", "ExternalID__c", R"({"Name":"x","Compte__c":"0015g000004AbCdAAK"})", 400,
       "INVALID_CROSS_REFERENCE_KEY", "Compte: invalid cross reference id"},
      {"Id in body", "ExternalID__c", R"({"Name":"x","Id":"a0X5g000000AbCdEAA"})", 400,
       "INVALID_FIELD_FOR_INSERT_UPDATE", "Unable to create/update fields: Id."},
      {"key in body", "ExternalID__c", R"({"Name":"x","ExternalID__c":"77"})", 400,
       "INVALID_FIELD_FOR_INSERT_UPDATE", "Unable to create/update fields: ExternalID__c."},
      {"no name", "ExternalID__c", R"({"Model__c":"x"})", 400, "REQUIRED_FIELD_MISSING",
       "Required fields are missing: [Name]"},
      {"not JSON", "ExternalID__c", R"({"Name":"x",})", 400, "JSON_PARSER_ERROR",
       "Unexpected character ('}' (code 125)) at [line:1, column:13]"},
      {"not an external id", "Serial__c", R"({"Name":"x"})", 404, "NOT_FOUND",
       "Provided external ID field does not exist or is not accessible: Serial__c"},
  };
  for (const auto& c : cases) {
    auto answer = Upsert("900", c.body, c.field);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    const json body = json::parse(answer->body);
    ASSERT_TRUE(body.is_array()) << c.name;
    EXPECT_EQ(body[0]["errorCode"], c.code) << c.name;
    EXPECT_THAT(body[0]["message"].get<std::string>(), StartsWith(c.message)) << c.name;
  }
  // None of the refusals added an asset, so only the two scenario assets remain.
  EXPECT_EQ(sim_->Assets().size(), 2u);
}

TEST_F(SalesforceSimulatorTest, UpsertOnSeveralMatchesListsThem) {
  LogIn();
  // The key "Dup" matches both scenario assets, "dup" and "DUP", without regard to case. The
  // answer is 300 with the URL of each match, listed in store order.
  auto answer = Upsert("Dup", R"({"Name":"x"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 300);
  const json urls = json::parse(answer->body);
  ASSERT_EQ(urls.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(urls[i], "/services/data/v51.0/sobjects/Asset_RMM__c/" +
                           sim_->Assets()[i]["Id"].get<std::string>());
  }
}

TEST_F(SalesforceSimulatorTest, MaintenanceFaultAnswersOnceThenTheServiceResumes) {
  LogIn();
  // The fault matches GET requests on query paths of any API version through the "*".
  sim_->server().AddFault(MaintenanceFault("GET", "/services/data/*/query"));
  auto down = Query("SELECT Id FROM Account");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  EXPECT_THAT(down->get_header_value("Content-Type"), StartsWith("text/html"));
  EXPECT_THAT(down->body, HasSubstr("Down for Maintenance"));
  // The fault answers only once, so the repeated query reaches the service again.
  auto up = Query("SELECT Id FROM Account");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  // The 503 was answered by the fault, so only the second query counted.
  EXPECT_EQ(sim_->ApiUsage(), 1);  // the fault answered in the service's place

  // The journal holds the login, the 503 and the 200, in order. Each entry keeps its request
  // headers and the status that was answered.
  const auto journal = sim_->server().Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].status, 503);
  EXPECT_EQ(journal[1].request.Header("Authorization"), "Bearer " + session_);
  EXPECT_EQ(journal[2].status, 200);
  // Dump reports the same usage count under "apiUsage".
  EXPECT_EQ(sim_->server().Dump()["apiUsage"], 1);
}

}  // namespace
}  // namespace sim::salesforce
