/*
 * Exercises the simulator's HTTP Server through an echo handler whose body repeats method, path
 * and request body. httplib clients and raw sockets check the request journal, the respond, delay,
 * drop and truncate fault rules, and latency for all requests. They also check connection and
 * request counts, response compression, busy ports and the dump hook. The helpers behind the
 * server are covered too: glob matching of paths, form decoding, and reading fault rules and
 * server options from JSON with error texts that locate the faulty member.
 */
#include "sim/common/server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace sim {
namespace {

using ::testing::HasSubstr;

// Echoes the request and counts handler calls.
struct EchoServer {
  // Atomic so that the test thread can read the count the handler increments.
  std::atomic<int> calls{0};
  std::unique_ptr<Server> server;

  // Takes options so a test can set latency or a port before the server starts.
  explicit EchoServer(ServerOptions options = {}) {
    auto [started, error] = Server::Start(
        [this](const Request& request) {
          ++calls;
          return Response{200,
                          request.method + " " + request.path + " " + request.body,
                          "text/plain",
                          {{"X-Echo", "1"}}};
        },
        std::move(options));
    EXPECT_FALSE(error) << error.text();
    server = std::move(started);
  }

  httplib::Client Client() const {
    httplib::Client client(server->base_url());
    // A 5 s read timeout bounds how long a test can hang on an answer; the delay tests lower it
    // further.
    client.set_read_timeout(std::chrono::seconds(5));
    return client;
  }
};

// Sends `request` on a fresh socket and returns every byte read until the server closes.
std::string RawExchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string received;
  char buffer[4096];
  // Reads until recv returns 0 when the server closes, or a negative value on error. Raw bytes
  // show dropped and shortened answers exactly as sent, where an HTTP client would only report an
  // error.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return received;
}

TEST(ServerTest, AnswersThroughTheHandlerAndJournalsEachRequest) {
  EchoServer echo;
  auto client = echo.Client();
  // Keeps %20 and + in the path and query as written, so the test sees exactly what the server
  // receives.
  client.set_url_encode(false);
  EXPECT_THAT(echo.server->base_url(), ::testing::StartsWith("http://127.0.0.1:"));

  auto result = client.Post("/v2/a%20b?x=1+2&y=%26", {{"X-Token", "t"}}, "hello", "text/plain");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  // The echoed path is still escaped and has no query, so the server splits off the query and does
  // not decode the path.
  EXPECT_EQ(result->body, "POST /v2/a%20b hello");
  EXPECT_EQ(result->get_header_value("X-Echo"), "1");

  const auto journal = echo.server->Journal();
  ASSERT_EQ(journal.size(), 1u);
  const Request& request = journal[0].request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v2/a%20b");
  EXPECT_EQ(request.query, "x=1+2&y=%26");
  // Header lookup ignores case, and the content type given to Post arrives as a header.
  EXPECT_EQ(request.Header("x-token"), "t");
  EXPECT_EQ(request.Header("Content-Type"), "text/plain");
  EXPECT_FALSE(request.HasHeader("Authorization"));
  EXPECT_EQ(request.body, "hello");
  EXPECT_EQ(journal[0].status, 200);

  // Clearing the journal does not reset RequestCount, which still counts both requests.
  echo.server->ClearJournal();
  ASSERT_TRUE(client.Get("/again"));
  ASSERT_EQ(echo.server->Journal().size(), 1u);
  EXPECT_EQ(echo.server->Journal()[0].request.path, "/again");
  EXPECT_EQ(echo.server->RequestCount(), 2u);
}

TEST(ServerTest, RespondRuleMatchesMethodAndGlobForItsCountOnly) {
  EchoServer echo;
  // Positional members: method, glob path, times 2, action, status, body and content type.
  echo.server->AddFault(FaultRule{"PATCH", "/v2/organization/*/custom-fields", 2,
                                  FaultAction::kRespond, 503, R"({"x":1})", "application/json"});
  auto client = echo.Client();

  struct Case {
    std::string method;
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/v2/organization/4/custom-fields", 200},    // other method
      {"PATCH", "/v2/organization/4/devices", 200},        // other path
      {"PATCH", "/v2/organization/4/custom-fields", 503},  // first match
      {"PATCH", "/v2/organization/9/custom-fields", 503},  // second match
      {"PATCH", "/v2/organization/4/custom-fields", 200},  // rule used up
  };
  for (const Case& c : cases) {
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    auto result = client.send(request);
    ASSERT_TRUE(result) << c.method << " " << c.path;
    EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
    if (c.status == 503) {
      EXPECT_EQ(result->body, R"({"x":1})");
      EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    }
  }
  // Three of the five requests reached the handler; the rule answered the two 503s itself.
  EXPECT_EQ(echo.calls, 3) << "a responding rule must not reach the handler";
  // The journal records the status the rule sent for the third request.
  EXPECT_EQ(echo.server->Journal()[2].status, 503);
}

TEST(ServerTest, DelayRuleOutlastsTheClientTimeoutThenServesAgain) {
  EchoServer echo;
  FaultRule rule;
  rule.path = "/slow";
  rule.action = FaultAction::kDelay;
  rule.delay = std::chrono::seconds(30);
  echo.server->AddFault(rule);

  auto client = echo.Client();
  client.set_read_timeout(std::chrono::milliseconds(200));
  // The 30 s delay outlasts the 200 ms read timeout. The rule's single use is then spent, so the
  // second request is answered at once.
  auto timed_out = client.Get("/slow");
  EXPECT_FALSE(timed_out);
  auto next = client.Get("/slow");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  // The destructor must wake the delayed answer rather than wait 30 seconds for it.
}

TEST(ServerTest, LatencyAppliesToEveryRequest) {
  ServerOptions options;
  options.latency = std::chrono::seconds(30);
  EchoServer echo(options);
  auto client = echo.Client();
  client.set_read_timeout(std::chrono::milliseconds(200));
  EXPECT_FALSE(client.Get("/a"));
  // Latency fixed at start can be changed while the server runs.
  echo.server->SetLatency(std::chrono::milliseconds(0));
  EXPECT_TRUE(client.Get("/a"));
}

TEST(ServerTest, DropRuleClosesWithoutAnswerAndSkipsTheHandler) {
  EchoServer echo;
  FaultRule rule;
  // With only the action set, the rule matched this GET /x.
  rule.action = FaultAction::kDrop;
  echo.server->AddFault(rule);

  // An empty reply means the server closed without writing a byte. The journal still keeps the
  // request, with status 0.
  EXPECT_EQ(RawExchange(echo.server->port(), "GET /x HTTP/1.1\r\nHost: a\r\n\r\n"), "");
  EXPECT_EQ(echo.calls, 0);
  ASSERT_EQ(echo.server->Journal().size(), 1u);
  EXPECT_EQ(echo.server->Journal()[0].status, 0);
}

TEST(ServerTest, TruncateRuleSendsHalfTheAnnouncedBody) {
  EchoServer echo;
  FaultRule rule;
  rule.action = FaultAction::kTruncate;
  echo.server->AddFault(rule);

  // The echo body is "GET /abcdefgh " (14 bytes): 7 of them arrive.
  const std::string answer =
      RawExchange(echo.server->port(), "GET /abcdefgh HTTP/1.1\r\nHost: a\r\n\r\n");
  // Content-Length still states the full length, so a client sees the cut as a short read.
  EXPECT_THAT(answer, HasSubstr("Content-Length: 14\r\n"));
  EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\nGET /ab"));
  // Truncation happens after the handler has run, unlike drop and respond.
  EXPECT_EQ(echo.calls, 1);
}

TEST(ServerTest, CountsConnectionsNotRequests) {
  EchoServer echo;
  auto first = echo.Client();
  first.set_keep_alive(true);
  // Keep-alive reuses one connection for all 20 requests.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(first.Get("/k"));
  EXPECT_EQ(echo.server->ConnectionCount(), 1u);

  auto second = echo.Client();
  ASSERT_TRUE(second.Get("/k"));
  EXPECT_EQ(echo.server->ConnectionCount(), 2u);
  // 20 requests on the first connection plus 1 on the second.
  EXPECT_EQ(echo.server->RequestCount(), 21u);
}

TEST(ServerTest, AnswersInGzipRatherThanBrotli) {
  EchoServer echo;
  // The port is parsed from the base URL, after its last colon.
  const int port =
      std::stoi(echo.server->base_url().substr(echo.server->base_url().rfind(':') + 1));
  const auto exchange = [port](const std::string& accepted) {
    return RawExchange(port, "GET /z HTTP/1.1\r\nHost: x\r\nAccept-Encoding: " + accepted +
                                 "\r\nConnection: close\r\n\r\n");
  };
  // gzip is chosen even though br is offered with the highest quality. A client that offers only
  // br gets an uncompressed answer.
  EXPECT_THAT(exchange("deflate, br;q=1.0, gzip"), HasSubstr("Content-Encoding: gzip\r\n"));
  EXPECT_THAT(exchange("br"), ::testing::Not(HasSubstr("Content-Encoding")));
  // The journal keeps the header as the client sent it.
  EXPECT_EQ(echo.server->Journal().back().request.Header("Accept-Encoding"), "br");
}

TEST(ServerTest, BusyPortIsAnErrorAndDumpUsesTheHook) {
  EchoServer echo;
  ServerOptions options;
  options.port = echo.server->port();
  // Binding the first server's port fails, and Start returns a null server with the error.
  auto [second, error] = Server::Start([](const Request&) { return Response{}; }, options);
  EXPECT_EQ(second, nullptr);
  EXPECT_THAT(error.text(), HasSubstr("port unavailable"));

  // Dump is null until a hook is set, then returns the hook's value.
  EXPECT_TRUE(echo.server->Dump().is_null());
  echo.server->SetDumpHook([] { return nlohmann::json{{"n", 1}}; });
  EXPECT_EQ(echo.server->Dump(), (nlohmann::json{{"n", 1}}));
}

TEST(GlobMatchTest, Patterns) {
  struct Case {
    std::string_view pattern;
    std::string_view path;
    bool match;
  };
  // * spans any characters, slashes included, and ? matches exactly one. The whole path must
  // match, so a trailing slash or an extra segment fails.
  const Case cases[] = {
      {"*", "/anything/at/all", true},
      {"/v2/*", "/v2/organization/4", true},
      {"/v2/*", "/ws/oauth/token", false},
      {"/v2/organization/*/devices", "/v2/organization/41/devices", true},
      {"/v2/organization/*/devices", "/v2/organization/41/devices/x", false},
      {"/v2/organization/?", "/v2/organization/7", true},
      {"/v2/organization/?", "/v2/organization/77", false},
      {"*token", "/ws/oauth/token", true},
      {"/a*b*c", "/aXbYbZc", true},
      {"/a*b*c", "/aXbYbZ", false},
      {"/exact", "/exact", true},
      {"/exact", "/exact/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatch(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
  }
}

TEST(DecodeFormTest, DecodesEntriesAndRefusesBrokenEscapes) {
  // Plus becomes a space, %2B becomes a plus, an entry without = gets an empty value, and entries
  // keep their order.
  auto [entries, error] = DecodeForm("client_id=a%2Bb&scope=monitoring+management&empty=&flag");
  ASSERT_FALSE(error) << error.text();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"client_id", "a+b"}, {"scope", "monitoring management"}, {"empty", ""}, {"flag", ""}};
  EXPECT_EQ(entries, expected);

  // A % followed by fewer than two hex digits, or by non-hex characters, fails the whole decode.
  // QueryMatch treats such escapes differently and matches them as sent.
  for (const char* broken : {"a=%2", "a=%zz", "%"}) {
    EXPECT_TRUE(DecodeForm(broken).error) << broken;
  }
}

TEST(FaultRuleFromJsonTest, ReadsEachActionAndRefusesMistakes) {
  auto [respond, error] = FaultRuleFromJson(nlohmann::json::parse(
      R"({"method":"GET","path":"/v2/*","times":-1,"action":"respond","status":429,"body":{"a":1},"contentType":"text/plain"})"));
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(respond.method, "GET");
  EXPECT_EQ(respond.path, "/v2/*");
  EXPECT_EQ(respond.times, -1);
  EXPECT_EQ(respond.action, FaultAction::kRespond);
  EXPECT_EQ(respond.status, 429);
  // A body given as a JSON object is kept as its serialized text.
  EXPECT_EQ(respond.body, R"({"a":1})");
  EXPECT_EQ(respond.content_type, "text/plain");

  auto delay = FaultRuleFromJson(nlohmann::json::parse(R"({"action":"delay","delayMs":1500})"));
  EXPECT_EQ(delay.value.action, FaultAction::kDelay);
  EXPECT_EQ(delay.value.delay, std::chrono::milliseconds(1500));
  // Missing members take defaults: path * and times 1.
  EXPECT_EQ(delay.value.path, "*");
  EXPECT_EQ(delay.value.times, 1);

  struct Bad {
    const char* json;
    const char* message;
  };
  // Each malformed rule must give an error containing the text shown. Unknown members such as a
  // misspelt name are refused rather than ignored.
  const Bad bad[] = {
      {R"([])", "must be an object"},
      {R"({"path":"*"})", "\"action\" is missing"},
      {R"({"action":"explode"})", "\"action\" must be one of"},
      {R"({"action":"respond","status":99})", "\"status\" must be a whole number from 100"},
      {R"({"action":"delay","delayMs":-5})", "\"delayMs\""},
      {R"({"action":"drop","tiems":2})", "unknown member \"tiems\""},
      {R"({"action":"drop","path":3})", "\"path\" must be a text"},
  };
  for (const Bad& b : bad) {
    auto result = FaultRuleFromJson(nlohmann::json::parse(b.json));
    EXPECT_THAT(result.error.text(), HasSubstr(b.message)) << b.json;
  }
}

TEST(ReadServerOptionsTest, ReadsLatencyAndFaultsAndNamesTheFaultyEntry) {
  ServerOptions options;
  // Unrelated members such as other are ignored. Errors are prefixed with the section name passed
  // in.
  auto error = ReadServerOptions(
      nlohmann::json::parse(R"({"latencyMs":25,"faults":[{"action":"drop"}],"other":1})"), "ninja",
      options);
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(options.latency, std::chrono::milliseconds(25));
  ASSERT_EQ(options.faults.size(), 1u);
  EXPECT_EQ(options.faults[0].action, FaultAction::kDrop);

  ServerOptions bad;
  error = ReadServerOptions(
      nlohmann::json::parse(R"({"faults":[{"action":"drop"},{"action":"nope"}]})"), "ninja", bad);
  // The error locates the bad rule by its index in faults.
  EXPECT_THAT(error.text(), HasSubstr("ninja.faults[1]: \"action\" must be one of"));
  error = ReadServerOptions(nlohmann::json::parse(R"({"latencyMs":-1})"), "ninja", bad);
  EXPECT_THAT(error.text(), HasSubstr("ninja.latencyMs"));
}

}  // namespace
}  // namespace sim
