/*
 * Tests `platform::http::Client` against real loopback servers. `TestServer` runs a cpp-httplib
 * server on its own thread and records every request and client port. `RawServer` captures one
 * request head byte for byte, and `ClosedPort` gives a port nobody listens on. The tests cover
 * what goes onto the wire, status handling, which stage (build, send or receive) a failure is
 * blamed on, timeouts, partial bodies, connection reuse, use from two threads, redirects and
 * decompression.
 */
#include "platform/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A loopback server in a thread of its own, remembering what it was sent.
class TestServer {
 public:
  // The high keep-alive count stops the server from closing a reused connection after a few
  // requests, which would spread the 200 requests of the reuse test over several client ports.
  TestServer() {
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    // Recorded before the answer goes out, so that a client sees it once it has its answer.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      const std::lock_guard lock(mutex_);
      clientPorts_.insert(request.remote_port);
      received_.push_back(request);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Port 0 style binding picks a free loopback port. The loop waits until the server is
    // listening, so the first request cannot race its start.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~TestServer() {
    // `stop` makes `listen_after_bind` return; without it the join would hang.
    server_.stop();
    thread_.join();
  }

  // Exposes the httplib server so tests can add routes, even after construction.
  httplib::Server& operator*() { return server_; }
  int port() const { return port_; }
  // `host` lets a test reach this same server under another name, such as "localhost", which a
  // client treats as a different host.
  std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }
  // Each distinct remote port is one client connection, so the size of the set counts connections.
  std::set<int> ClientPorts() {
    const std::lock_guard lock(mutex_);
    return clientPorts_;
  }
  // A copy taken under the lock, so tests can read it while the server thread keeps adding.
  std::vector<httplib::Request> Received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::set<int> clientPorts_;
  std::vector<httplib::Request> received_;
};

// A loopback port with nobody listening on it.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Takes one connection, answers its request with an empty 200 and keeps the request's head as it
// came over the wire.
class RawServer {
 public:
  RawServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A backlog of 1 is enough, because `Serve` accepts exactly one connection.
    listen(listener_, 1);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    // `Head` may already have joined the thread, so it is joined here only if still joinable.
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
  // Joining first makes sure `Serve` has finished writing `head_` before it is read.
  std::string Head() {
    thread_.join();
    return head_;
  }

 private:
  void Serve() {
    const int connection = accept(listener_, nullptr, nullptr);
    char buffer[4096];
    // Reads until the blank line that ends the head, or until the peer closes or fails; bytes
    // after the head that arrive in the same read stay in `head_`.
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      head_.append(buffer, static_cast<size_t>(n));
    }
    // "Connection: close" with a zero length lets the client finish without waiting for more data
    // on this one-shot socket.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)write(connection, answer.data(), answer.size());
    close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

// The answer's status comes from the "status" query parameter, 200 by default. A 204 gets no body;
// any other status echoes "METHOD body", so "POST x" proves both the method and the body arrived.
void Echo(const httplib::Request& request, httplib::Response& response) {
  response.status = std::stoi(
      request.get_param_value("status").empty() ? "200" : request.get_param_value("status"));
  response.set_header("X-Reply", "yes");
  if (response.status != 204)
    response.set_content(request.method + " " + request.body, "text/plain");
}

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    (*server).Get("/echo", Echo);
    (*server).Post("/echo", Echo);
    (*server).Patch("/echo", Echo);
    (*server).Delete("/echo", Echo);
  }

  TestServer server;
};

TEST_F(HttpClientTest, RequestArrivesAsSent) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    // POST and PATCH announce "Content-Length: 0" even with no body; GET and DELETE send no length
    // header at all.
    bool announcesLength;  // Content-Length even without a body
  };
  const Case cases[] = {
      {"GET", std::nullopt, false},
      {"POST", "client_id=a&scope=b", true},
      {"POST", std::nullopt, true},
      {"POST", "", true},
      {"PATCH", R"({"name":"A \u0026 B"})", true},
      {"PATCH", std::nullopt, true},
      {"DELETE", std::nullopt, false},
  };
  const Client client;
  for (const Case& c : cases) {
    const Request request{c.method,
                          server.Url("/echo?x=1+2"),
                          {{"X-One", "1"}, {"X-Two", "two"}, {"X-One", "3"}},
                          c.body};
    const auto [response, error] = client.Do(request);
    ASSERT_TRUE(error.ok()) << error.text();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.method + " " + c.body.value_or(""));
    // `Find` ignores case: "x-REPLY" finds the server's "X-Reply".
    ASSERT_NE(response.Find("x-REPLY"), nullptr);
    EXPECT_EQ(*response.Find("x-REPLY"), "yes");
    EXPECT_EQ(response.Find("X-Absent"), nullptr);

    // The request just made is the last one recorded, because the server records it before it
    // answers.
    const httplib::Request got = server.Received().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.get_param_value("x"), "1 2");
    EXPECT_EQ(got.get_header_value("X-One", 0), "1");
    EXPECT_EQ(got.get_header_value("X-One", 1), "3");
    EXPECT_EQ(got.get_header_value("X-Two"), "two");
    EXPECT_EQ(got.get_header_value("Content-Length"),
              c.announcesLength ? std::to_string(c.body.value_or("").size()) : "")
        << c.method;
    // Nothing the caller did not ask for: no form type, no 100-continue.
    EXPECT_FALSE(got.has_header("Content-Type")) << c.method;
    EXPECT_FALSE(got.has_header("Expect")) << c.method;
  }
}

TEST(HttpClient, HeadersGoOnTheWireInOrderEmptyValuesIncluded) {
  RawServer raw;
  // Goes to `RawServer` because a parsed request would lose header order and the exact form of an
  // empty value.
  const auto [response, error] = Client().Do(
      {"GET", raw.Url(), {{"X-B", "2"}, {"X-A", "1"}, {"X-Empty", ""}, {"X-B", "3"}}, {}});
  ASSERT_TRUE(error.ok()) << error.text();
  EXPECT_EQ(response.status, 200);
  // An empty value is written as "X-Empty:" with no trailing blank, and the duplicate X-B keeps
  // both of its places.
  EXPECT_THAT(raw.Head(), HasSubstr("\r\nX-B: 2\r\nX-A: 1\r\nX-Empty:\r\nX-B: 3\r\n"));
}

TEST_F(HttpClientTest, CallerContentTypeAndLargeBodiesGoAsIs) {
  // Two MiB, large enough that a client adding "Expect: 100-continue" for big bodies would show
  // it; the echo adds "POST " (5 bytes).
  const std::string big(2 * 1024 * 1024, 'x');
  const auto [response, error] =
      Client().Do({"POST", server.Url("/echo"), {{"Content-Type", "application/json"}}, big});
  ASSERT_TRUE(error.ok()) << error.text();
  EXPECT_EQ(response.body.size(), big.size() + 5);
  const httplib::Request got = server.Received().back();
  EXPECT_EQ(got.get_header_value("Content-Type"), "application/json");
  EXPECT_FALSE(got.has_header("Expect"));
}

TEST_F(HttpClientTest, EveryStatusIsAnAnswer) {
  const Client client;
  // Redirect, client-error and server-error statuses all come back as a response with no error;
  // only transport problems are errors.
  for (const int status : {200, 201, 204, 301, 400, 401, 404, 500, 503}) {
    const auto [response, error] =
        client.Do({"GET", server.Url("/echo?status=" + std::to_string(status)), {}, {}});
    EXPECT_TRUE(error.ok()) << status << ": " << error.text();
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.body, status == 204 ? "" : "GET ") << status;
  }
}

TEST(HttpClient, RefusedConnectionIsASendFailureWithoutSecrets) {
  // The path and secrets look like a token request, so the test can show that neither the header
  // nor the body leaks into the error text.
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ws/oauth/token";
  const auto [response, error] = Client().Do(
      {"POST", url, {{"Authorization", "Bearer t0ken-s3cret"}}, "client_secret=hunter2"});
  ASSERT_TRUE(error);
  EXPECT_THAT(error.text(), StartsWith("POST " + url + ": "));
  EXPECT_THAT(error.text(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(error.text(), Not(HasSubstr("hunter2")));
  ASSERT_NE(error.As<Failure>(), nullptr);
  EXPECT_EQ(error.As<Failure>()->stage, Stage::kSend);
  EXPECT_FALSE(error.As<Failure>()->timedOut);
  // No answer was received, so the status stays 0.
  EXPECT_EQ(response.status, 0);
}

TEST(HttpClient, UnbuildableRequestsFailBeforeSending) {
  struct Case {
    Request request;
    std::string error;
  };
  // Port 1 is never contacted: each of these must fail while the request is being built, so no
  // connection attempt happens. A CRLF inside a header value and a blank inside a header name are
  // both refused.
  const Case cases[] = {
      {{"GE T", "http://127.0.0.1:1/", {}, {}}, "invalid method"},
      {{"", "http://127.0.0.1:1/", {}, {}}, "invalid method"},
      {{"GET", "not a url", {}, {}}, "invalid URL"},
      {{"GET", "http://exa mple.com/", {}, {}}, "invalid URL"},
      {{"GET", "http://127.0.0.1:1/", {{"X-Bad", "a\r\nInjected: 1"}}, {}}, "invalid header"},
      {{"GET", "http://127.0.0.1:1/", {{"Bad Name", "v"}}, {}}, "invalid header"},
  };
  for (const Case& c : cases) {
    const Error error = Client().Do(c.request).error;
    EXPECT_THAT(error.text(), HasSubstr(c.error)) << c.request.method << " " << c.request.url;
    ASSERT_NE(error.As<Failure>(), nullptr);
    EXPECT_EQ(error.As<Failure>()->stage, Stage::kBuild);
  }
}

TEST_F(HttpClientTest, TimeOutBeforeAndDuringTheAnswer) {
  (*server).Get("/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(600ms);
    response.set_content("late", "text/plain");
  });
  (*server).Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [](size_t offset, httplib::DataSink& sink) {
                                            if (offset == 0) {
                                              sink.write("partial", 7);
                                            } else {
                                              std::this_thread::sleep_for(600ms);
                                              sink.done();
                                            }
                                            return true;
                                          });
  });
  // A 200 ms limit: /slow stalls 600 ms before it answers at all, while /trickle sends its head
  // and 7 bytes and then stalls 600 ms.
  const Client client(Options{200ms});

  // No status line arrived within the limit, so the failure is blamed on sending, and the partial
  // response is not used.
  const auto [none, beforeError] = client.Do({"GET", server.Url("/slow"), {}, {}});
  ASSERT_NE(beforeError.As<Failure>(), nullptr) << beforeError.text();
  EXPECT_EQ(beforeError.As<Failure>()->stage, Stage::kSend);
  EXPECT_TRUE(beforeError.As<Failure>()->timedOut);

  const auto [partial, duringError] = client.Do({"GET", server.Url("/trickle"), {}, {}});
  ASSERT_NE(duringError.As<Failure>(), nullptr) << duringError.text();
  EXPECT_EQ(duringError.As<Failure>()->stage, Stage::kReceive);
  EXPECT_TRUE(duringError.As<Failure>()->timedOut);
  // The head and first chunk arrived before the stall, so status and partial body are kept next to
  // the receive-stage error.
  EXPECT_EQ(partial.status, 200);
  EXPECT_EQ(partial.body, "partial");

  // Without a limit the same answer arrives whole.
  const auto [whole, error] = Client().Do({"GET", server.Url("/slow"), {}, {}});
  EXPECT_TRUE(error.ok()) << error.text();
  EXPECT_EQ(whole.body, "late");
}

TEST_F(HttpClientTest, DroppedAnswerKeepsWhatWasRead) {
  (*server).Get("/drop", [](const httplib::Request&, httplib::Response& response) {
    response.status = 502;
    // The provider returns false on its second call, so the server drops the connection after
    // "abc" with no final chunk; the client sees an early end, not a timeout.
    response.set_chunked_content_provider("application/octet-stream",
                                          [](size_t offset, httplib::DataSink& sink) {
                                            if (offset > 0) return false;
                                            sink.write("abc", 3);
                                            return true;
                                          });
  });
  const auto [response, error] = Client().Do({"GET", server.Url("/drop"), {}, {}});
  ASSERT_NE(error.As<Failure>(), nullptr) << error.text();
  EXPECT_EQ(error.As<Failure>()->stage, Stage::kReceive);
  EXPECT_FALSE(error.As<Failure>()->timedOut);
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(response.body, "abc");
}

TEST_F(HttpClientTest, SequentialRequestsShareOneConnection) {
  const Client client;
  // Alternates GET and POST over one `Client`; a single client port shows that one connection
  // served all 200 requests.
  for (int i = 0; i < 200; ++i) {
    const auto [response, error] =
        client.Do({i % 2 ? "POST" : "GET", server.Url("/echo"), {}, std::to_string(i)});
    ASSERT_TRUE(error.ok()) << error.text();
  }
  EXPECT_EQ(server.ClientPorts().size(), 1u);
}

TEST_F(HttpClientTest, ConcurrentRequestsFromTwoThreads) {
  const Client client;
  // Each thread collects its own failures, so the two vectors need no lock.
  const auto run = [&](const std::string& tag, std::vector<std::string>& failures) {
    for (int i = 0; i < 50; ++i) {
      const std::string body = tag + std::to_string(i);
      const auto [response, error] = client.Do({"POST", server.Url("/echo"), {}, body});
      if (error || response.body != "POST " + body) failures.push_back(body + error.text());
    }
  };
  std::vector<std::string> failuresA;
  std::vector<std::string> failuresB;
  std::thread a(run, "a", std::ref(failuresA));
  std::thread b(run, "b", std::ref(failuresB));
  a.join();
  b.join();
  EXPECT_THAT(failuresA, ::testing::IsEmpty());
  EXPECT_THAT(failuresB, ::testing::IsEmpty());
  EXPECT_EQ(server.Received().size(), 100u);
  // At most two connections: requests running at the same time may each open one, but none is
  // opened per request.
  EXPECT_LE(server.ClientPorts().size(), 2u);
}

TEST_F(HttpClientTest, RedirectsKeepAuthorizationOnlyOnTheSameHost) {
  TestServer other;
  (*other).Get("/landing", Echo);
  (*server).Get("/landing", Echo);
  const std::string elsewhere = other.Url("/landing", "localhost");
  (*server).Get("/to-other", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(elsewhere);
  });
  (*server).Get("/to-same", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/landing");
  });
  (*server).Get("/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/loop");
  });
  const Client client;
  const std::vector<Header> auth{{"Authorization", "Bearer tok"}, {"X-Kept", "k"}};

  const auto [moved, movedError] = client.Do({"GET", server.Url("/to-other"), auth, {}});
  ASSERT_TRUE(movedError.ok()) << movedError.text();
  EXPECT_EQ(moved.status, 200);
  ASSERT_EQ(other.Received().size(), 1u);
  // Authorization is removed when the redirect leaves the host, while an ordinary header such as
  // X-Kept goes along.
  EXPECT_FALSE(other.Received().back().has_header("Authorization"));
  EXPECT_EQ(other.Received().back().get_header_value("X-Kept"), "k");

  const auto [stayed, stayedError] = client.Do({"GET", server.Url("/to-same"), auth, {}});
  ASSERT_TRUE(stayedError.ok()) << stayedError.text();
  EXPECT_EQ(stayed.status, 200);
  EXPECT_EQ(server.Received().back().get_header_value("Authorization"), "Bearer tok");

  // Redirects to itself without end; the client gives up and reports a send-stage failure.
  const Error loop = client.Do({"GET", server.Url("/loop"), {}, {}}).error;
  ASSERT_NE(loop.As<Failure>(), nullptr);
  EXPECT_EQ(loop.As<Failure>()->stage, Stage::kSend);
  // Three earlier requests (/to-other, /to-same, /landing) plus eleven to /loop: the first and ten
  // redirects, after which the client stops.
  EXPECT_EQ(server.Received().size(), 3u + 11u);  // the first request and ten redirects
}

TEST_F(HttpClientTest, CompressedAnswersAreDecoded) {
  static constexpr char kGzip[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d"
      "\x51\xb2\x2a\x29\x2a\x4d\xad\x05\x00\xf1\xea\x39\x95\x13\x00\x00\x00";
  (*server).Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    // `sizeof kGzip - 1` drops the string literal's closing NUL, so only the compressed bytes are
    // sent.
    response.set_content(std::string(kGzip, sizeof kGzip - 1), "application/octet-stream");
  });
  const auto [response, error] = Client().Do({"GET", server.Url("/gzip"), {}, {}});
  ASSERT_TRUE(error.ok()) << error.text();
  EXPECT_EQ(response.body, R"({"compressed":true})");
  // The client asks for gzip itself and decodes the body, so the caller receives plain text
  // without setting any header.
  EXPECT_THAT(server.Received().back().get_header_value("Accept-Encoding"), HasSubstr("gzip"));
}

}  // namespace
}  // namespace platform::http
