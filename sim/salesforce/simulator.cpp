/*
 * Serves the simulated Salesforce over the shared server. Handle routes each request by path,
 * either to the SOAP login or to the REST query and upsert handlers. Login matches the credentials
 * against the scenario users and records a session. Rest then requires that session, counts the
 * call against the API limit and dispatches on the path segments. A query larger than one batch is
 * kept as a cursor under a locator so that NextPage can serve its later pages. The store,
 * sessions, cursors, usage counter and random generator are shared between the request handler and
 * the public accessors, which all take mutex_.
 */
#include "sim/salesforce/simulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "sim/salesforce/api_error.h"
#include "sim/salesforce/login.h"
#include "sim/salesforce/query.h"
#include "sim/salesforce/text.h"
#include "sim/salesforce/upsert.h"

namespace sim::salesforce {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kJson = "application/json;charset=UTF-8";
constexpr std::string_view kXml = "text/xml;charset=UTF-8";
// When a 65th cursor is added, the oldest is dropped, and its nextRecordsUrl then answers
// INVALID_QUERY_LOCATOR.
constexpr std::size_t kOpenCursors = 64;  // older query locators are forgotten
constexpr std::string_view kSoapPath = "/services/Soap/u/";
// The trailing "v" leaves only the version after the prefix: "/services/data/v51.0/query" gives
// "51.0" and the rest "query".
constexpr std::string_view kRestPath = "/services/data/v";

Response JsonAnswer(int status, const ordered_json& body) {
  return {status, Serialise(body), std::string(kJson), {}};
}

Response Failure(const ApiError& error) {
  return JsonAnswer(error.status, ErrorBody(error));
}

// An ApiError carried in the error keeps its status and code. Any other error becomes a 500
// UNKNOWN_EXCEPTION that carries the error text.
Response Failure(const platform::Error& error) {
  if (const auto* api = error.As<ApiError>()) return Failure(*api);
  return Failure(ApiError{500, "UNKNOWN_EXCEPTION", error.text(), {}});
}

Response NotFound() {
  return Failure(ApiError{404, "NOT_FOUND", "The requested resource does not exist", {}});
}

// Besides the JSON error body, sets the Allow header to the accepted method.
Response MethodNotAllowed(std::string_view method, std::string_view allowed) {
  Response answer =
      Failure(ApiError{405,
                       "METHOD_NOT_ALLOWED",
                       fmt::format("HTTP Method '{}' not allowed. Allowed are {}", method, allowed),
                       {}});
  answer.headers.emplace_back("Allow", std::string(allowed));
  return answer;
}

Response Soap(int status, std::string body) {
  return {status, std::move(body), std::string(kXml), {}};
}

// Every SOAP fault goes out as status 500 with an XML envelope.
Response SoapFailure(const SoapFault& fault) {
  return Soap(500, FaultEnvelope(fault));
}

// API versions the service still serves: "20.0" to "62.0".
bool IsVersion(std::string_view text) {
  // The text must be exactly "NN.0", with from_chars consuming both digits: "51.0" passes, while
  // "9.0", "51.1", "5x.0" and "63.0" fail.
  int major = 0;
  return text.size() == 4 && text.substr(2) == ".0" &&
         std::from_chars(text.data(), text.data() + 2, major).ptr == text.data() + 2 &&
         major >= 20 && major <= 62;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes a path segment ("+" stays a plus sign there); a bad escape stays as written.
std::string DecodeSegment(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after '%'; a trailing "%4" or a non-hex pair such as "%zz" is
    // copied as written.
    const bool escape = text[i] == '%' && i + 2 < text.size();
    const int high = escape ? HexDigit(text[i + 1]) : -1;
    const int low = escape ? HexDigit(text[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on every '/' and keeps empty segments: "query/" gives {"query", ""}, and "" gives {""},
// so the result is never empty. Segments are decoded after splitting, so "a%2Fb" stays one
// segment, "a/b".
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out.push_back(DecodeSegment(path.substr(start, slash - start)));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::vector<ordered_json> Records(const Table& table) {
  std::vector<ordered_json> out;
  out.reserve(table.records().size());
  for (const Record& record : table.records()) out.push_back(RecordToJson(table, record));
  return out;
}

// A SOAPAction header may be quoted: "\"login\"" becomes login. A lone quote character is left
// unchanged.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace

// The simulator exists before the server so that the handler can capture its raw pointer. If the
// server fails to start, the simulator is destroyed on return and the error is wrapped.
platform::Result<std::unique_ptr<Simulator>> Simulator::Start(Scenario scenario,
                                                              ServerOptions options) {
  auto simulator = std::make_unique<Simulator>(Key{}, std::move(scenario));
  Simulator* raw = simulator.get();
  auto [server, err] =
      Server::Start([raw](const Request& request) { return raw->Handle(request); }, options);
  if (err) return {nullptr, platform::Wrapf(err, "simulated Salesforce: {}", err)};
  {
    // base_url_ is written under the lock because Login reads it under the same lock.
    const std::lock_guard lock(raw->mutex_);
    raw->base_url_ = server->base_url();
  }
  server->SetDumpHook([raw] { return nlohmann::json(raw->Dump()); });
  simulator->server_ = std::move(server);
  return {std::move(simulator), {}};
}

// Builds the scenario first, then the server options (latency, faults) from the same section, with
// `port` as the starting value.
platform::Result<std::unique_ptr<Simulator>> Simulator::FromJson(const nlohmann::json& section,
                                                                 int port) {
  auto [scenario, err] = ScenarioFromJson(section);
  if (err) return {nullptr, err};
  ServerOptions options;
  options.port = port;
  if (auto options_err = ReadServerOptions(section, "salesforce", options)) {
    return {nullptr, options_err};
  }
  return Start(std::move(scenario), std::move(options));
}

platform::Result<std::unique_ptr<Simulator>> Simulator::FromFile(const std::string& path,
                                                                 int port) {
  auto [section, err] = ReadSection(path);
  if (err) return {nullptr, err};
  return FromJson(section, port);
}

// Seeding from random_device gives session ids that differ from run to run.
Simulator::Simulator(Key, Scenario scenario)
    : settings_(std::move(scenario.settings)),
      store_(std::move(scenario.store)),
      random_(std::random_device{}()) {}

Simulator::~Simulator() = default;

std::string Simulator::base_url() const {
  const std::lock_guard lock(mutex_);
  return base_url_;
}

std::vector<ordered_json> Simulator::Accounts() const {
  const std::lock_guard lock(mutex_);
  return Records(store_.accounts());
}

std::vector<ordered_json> Simulator::Assets() const {
  const std::lock_guard lock(mutex_);
  return Records(store_.assets());
}

ordered_json Simulator::Dump() const {
  const std::lock_guard lock(mutex_);
  return {{"accounts", Records(store_.accounts())},
          {"assets", Records(store_.assets())},
          {"apiUsage", api_usage_}};
}

std::int64_t Simulator::ApiUsage() const {
  const std::lock_guard lock(mutex_);
  return api_usage_;
}

// Later REST calls answer 401 INVALID_SESSION_ID until a new login is made.
void Simulator::ExpireSessions() {
  const std::lock_guard lock(mutex_);
  sessions_.clear();
}

Response Simulator::Handle(const Request& request) {
  const std::string_view path = request.path;
  // The SOAP path must end at the version ("/services/Soap/u/51.0"). The REST path needs a slash
  // after the version, so "/services/data/v51.0" alone is 404.
  if (path.starts_with(kSoapPath) && IsVersion(path.substr(kSoapPath.size()))) {
    return Login(request, std::string(path.substr(kSoapPath.size())));
  }
  if (path.starts_with(kRestPath)) {
    const std::string_view rest = path.substr(kRestPath.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos && IsVersion(rest.substr(0, slash))) {
      return Rest(request, std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1)));
    }
  }
  return NotFound();
}

// Checks, in order, the method, the SOAPAction, the content type, the body and then the
// credentials; the first failure decides the fault.
Response Simulator::Login(const Request& request, const std::string& version) {
  if (request.method != "POST") return MethodNotAllowed(request.method, "POST");
  if (!request.HasHeader("SOAPAction")) return SoapFailure(ClientFault("No SOAPAction header!"));
  const std::string action = Unquoted(request.Header("SOAPAction"));
  if (action != "login") {
    return SoapFailure(
        ClientFault(fmt::format("SOAPAction '{}' is not the login operation", action)));
  }
  const std::string type = request.Header("Content-Type");
  if (!ToLowerAscii(type).starts_with("text/xml")) {
    return SoapFailure(ClientFault(fmt::format(
        "Content-Type '{}' is not supported: a SOAP 1.1 call is sent as text/xml", type)));
  }
  auto [read, err] = ReadLoginCall(request.body);
  if (err) return SoapFailure(*err.As<SoapFault>());
  const LoginCall call = std::move(read);

  const auto& users = settings_.users;
  // The username ignores case. The password must equal the user's password followed by the
  // security token. A client id is checked only when the user has one. The first matching user
  // wins. The lookup runs before the lock because settings_ is not among the guarded members.
  const auto user = std::find_if(users.begin(), users.end(), [&](const User& u) {
    return EqualsIgnoreCase(u.username, call.username) &&
           call.password == u.password + u.security_token &&
           (u.client_id.empty() || u.client_id == call.client_id);
  });
  if (user == users.end()) return SoapFailure(InvalidLogin());

  const std::lock_guard lock(mutex_);
  const std::string session = NewSessionId();
  // The session stores the user's index and starts its idle clock now.
  sessions_[session] = {static_cast<std::size_t>(user - users.begin()),
                        std::chrono::steady_clock::now()};
  return Soap(200, LoginEnvelope({base_url_, version, settings_.org_id, settings_.org_name, session,
                                  settings_.session_seconds_valid, user->id, user->username,
                                  user->full_name, user->email}));
}

Response Simulator::Rest(const Request& request, const std::string& version,
                         const std::string& rest) {
  // Each REST call runs entirely under the lock, so queries and upserts never interleave.
  const std::lock_guard lock(mutex_);
  Response answer;
  if (!Authorised(request)) {
    answer = Failure(ApiError{401, "INVALID_SESSION_ID", "Session expired or invalid", {}});
  } else if (++api_usage_ > settings_.api_limit) {
    answer = Failure(ApiError{403, "REQUEST_LIMIT_EXCEEDED", "TotalRequests Limit exceeded.", {}});
  } else {
    const std::vector<std::string> segments = Segments(rest);
    const std::string& resource = segments.front();
    // "query" runs a new query, "query/{locator}-{n}" serves a next page, and deeper paths fall
    // through to 404.
    if (resource == "query" && segments.size() <= 2) {
      if (request.method != "GET") {
        answer = MethodNotAllowed(request.method, "GET");
      } else {
        answer = segments.size() == 1 ? Query(request, version) : NextPage(version, segments[1]);
      }
    } else if (resource == "sobjects" && segments.size() == 4) {
      answer = request.method == "PATCH" ? Upsert(request, version, segments)
                                         : MethodNotAllowed(request.method, "PATCH");
    } else {
      answer = NotFound();
    }
  }
  // Added to every REST answer, including 401, 404 and 405.
  answer.headers.emplace_back("Sforce-Limit-Info",
                              fmt::format("api-usage={}/{}", api_usage_, settings_.api_limit));
  return answer;
}

Response Simulator::Query(const Request& request, const std::string& version) {
  // Takes the first "q" entry of the decoded query string. A missing or empty q answers 400
  // MALFORMED_QUERY.
  auto [form, form_err] = DecodeForm(request.query);
  if (form_err) {
    return Failure(ApiError{400, "MALFORMED_QUERY", form_err.text(), {}});
  }
  const auto q =
      std::find_if(form.begin(), form.end(), [](const auto& entry) { return entry.first == "q"; });
  if (q == form.end() || q->second.empty()) {
    return Failure(ApiError{400, "MALFORMED_QUERY", "A query string has to be specified", {}});
  }
  auto [records, err] = RunQuery(store_, q->second, version);
  if (err) return Failure(err);
  Cursor cursor{"", std::move(records)};
  // A result that fits in one batch is answered directly; no cursor or locator is kept.
  if (cursor.records.size() <= settings_.batch_size) return Page(cursor, 0, version);
  cursor.locator = locators_.Next("01g");
  cursors_.push_back(std::move(cursor));
  if (cursors_.size() > kOpenCursors) cursors_.pop_front();
  // The cursor was moved into the deque, so the page is built from cursors_.back().
  return Page(cursors_.back(), 0, version);
}

// The locator has the form "{cursor locator}-{offset}" and is split at its last dash. The offset
// must be all digits, non-zero and below the record count. With 4500 records, "{locator}-2000"
// serves records 2000 to 3999.
Response Simulator::NextPage(const std::string& version, const std::string& locator) {
  const Response invalid =
      Failure(ApiError{400, "INVALID_QUERY_LOCATOR", "invalid query locator", {}});
  const std::size_t dash = locator.rfind('-');
  if (dash == std::string::npos) return invalid;
  const auto cursor = std::find_if(cursors_.begin(), cursors_.end(), [&](const Cursor& c) {
    return c.locator == std::string_view(locator).substr(0, dash);
  });
  std::size_t offset = 0;
  const char* last = locator.data() + locator.size();
  if (cursor == cursors_.end() ||
      std::from_chars(locator.data() + dash + 1, last, offset).ptr != last || offset == 0 ||
      offset >= cursor->records.size()) {
    return invalid;
  }
  return Page(*cursor, offset, version);
}

// totalSize is always the whole result. With 4500 records and a batch of 2000, offset 0 gives end
// 2000, done false and nextRecordsUrl ".../query/{locator}-2000"; offset 4000 gives end 4500, done
// true and no URL.
Response Simulator::Page(const Cursor& cursor, std::size_t offset,
                         const std::string& version) const {
  const std::size_t total = cursor.records.size();
  const std::size_t end = std::min(total, offset + settings_.batch_size);
  ordered_json page = {{"totalSize", total}, {"done", end == total}};
  if (end < total) {
    page["nextRecordsUrl"] =
        fmt::format("/services/data/v{}/query/{}-{}", version, cursor.locator, end);
  }
  ordered_json records = ordered_json::array();
  for (std::size_t i = offset; i < end; ++i) records.push_back(cursor.records[i]);
  page["records"] = std::move(records);
  return JsonAnswer(200, page);
}

Response Simulator::Upsert(const Request& request, const std::string& version,
                           const std::vector<std::string>& segments) {
  // segments[1] to [3] are the object, the external-id field and its value, in the order of the
  // route.
  auto [answer, err] =
      salesforce::Upsert(store_, segments[1], segments[2], segments[3], request.body, version);
  if (err) return Failure(err);
  Response out = JsonAnswer(answer.status, answer.body);
  if (!answer.location.empty()) out.headers.emplace_back("Location", answer.location);
  return out;
}

// The scheme is "Bearer" or "OAuth" in any case, and the token is everything after the first
// space, matched exactly. Validity is measured from the last use, not the login: with 7200, a
// session idle for more than two hours is erased, while one used hourly stays alive.
bool Simulator::Authorised(const Request& request) {
  const std::string header = request.Header("Authorization");
  const std::size_t blank = header.find(' ');
  if (blank == std::string::npos) return false;
  const std::string scheme = ToLowerAscii(header.substr(0, blank));
  if (scheme != "bearer" && scheme != "oauth") return false;
  const auto session = sessions_.find(header.substr(blank + 1));
  if (session == sessions_.end()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - session->second.last_use > std::chrono::seconds(settings_.session_seconds_valid)) {
    sessions_.erase(session);
    return false;
  }
  session->second.last_use = now;
  return true;
}

std::string Simulator::NewSessionId() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  // The id is the first 15 characters of the org id (all of it if shorter), then "!AQ", then 94
  // characters drawn from the 64-character alphabet.
  std::string id = settings_.org_id.substr(0, 15) + "!AQ";
  for (int i = 0; i < 94; ++i) id += kAlphabet[pick(random_)];
  return id;
}

// Builds a kRespond rule with the given method, path and times. It answers 503 with an HTML page
// rather than a JSON API error, so clients get a body they cannot parse as JSON.
FaultRule MaintenanceFault(std::string method, std::string path, int times) {
  FaultRule rule;
  rule.method = std::move(method);
  rule.path = std::move(path);
  rule.times = times;
  rule.action = FaultAction::kRespond;
  rule.status = 503;
  rule.content_type = "text/html;charset=UTF-8";
  rule.body =
      "<!DOCTYPE html><html><head><title>Down for Maintenance</title></head><body>"
      "<h1>Down for Maintenance</h1><p>This Salesforce instance is currently undergoing "
      "scheduled maintenance. We apologize for the inconvenience; please try again later.</p>"
      "</body></html>";
  return rule;
}

}  // namespace sim::salesforce
