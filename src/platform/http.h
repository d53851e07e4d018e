// The HTTP client every request of the program goes through.
//
// A request that reaches the server and gets an answer succeeds whatever its status: the status
// is the caller's to judge. Only transport failures are errors; they carry a Failure payload
// (error.As<http::Failure>()) telling at which stage the exchange broke.
//
// Behaviour: TLS certificates and host names are always verified; the usual proxy variables
// (http_proxy, https_proxy, no_proxy, ...) are honoured; compressed answers are accepted and
// decoded; redirects are followed (at most 10) and never carry an Authorization header to another
// host or port; no "Expect: 100-continue" is sent; connections are kept alive and reused.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;           // "GET", "POST", "PATCH", ...: an HTTP token
  std::string url;              // absolute http or https URL, query already encoded
  std::vector<Header> headers;  // sent in this order, names as given
  // None or empty: no body is sent (a POST then goes with Content-Length 0).
  std::optional<std::string> body;
};

struct Response {
  int status = 0;
  std::string body;             // decoded when the answer was compressed
  std::vector<Header> headers;  // of the final answer after redirects, in the order received

  // The value of the first header named `name` (ignoring case), or nullptr.
  const std::string* Find(std::string_view name) const;
};

// Where a failed exchange broke.
enum class Stage {
  kBuild,    // the request could not be made: invalid method or URL
  kSend,     // no answer: name resolution, connection, TLS, time-out, connection dropped
  kReceive,  // an answer had begun but its reading failed (dropped, time-out, bad encoding)
};

// The payload of every transport error.
struct Failure {
  Stage stage = Stage::kSend;
  bool timedOut = false;
};

struct Options {
  // Limit for a whole exchange: connection, redirects and reading the answer. Zero: none.
  std::chrono::milliseconds timeout{0};
};

// Safe for concurrent use from several threads. Not copyable; keep one per purpose and share it.
class Client {
 public:
  explicit Client(Options options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends `request` and reads the whole answer. Errors read "<METHOD> <URL>: <reason>" and never
  // hold request headers or bodies. On a kReceive failure the value still holds the status, the
  // headers and the bytes read before the failure.
  Result<Response> Do(const Request& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
