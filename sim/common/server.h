// A loopback HTTP service for the simulators, with the facilities tests and benchmarks need:
// a journal of every request, fault rules, a fixed latency, connection and request counts, and
// a state dump.
//
// A simulator supplies one Handler that answers every request (its own routing, 404 and 405
// included); the Server adds the rest around it. The Server listens on 127.0.0.1 only and
// answers from background threads; the handler must be safe to call from several threads.
//
// Order of work for each request: journal it, count it, apply the first fault rule that matches
// (if any), else call the handler; the answer leaves the fixed latency after the request arrived
// (a delay rule adds its delay and calls the handler only at its end).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "sim/common/faults.h"
#include "sim/common/http.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

// One journal entry: the request and the status answered (0 when the connection was dropped).
struct JournalEntry {
  Request request;
  int status = 0;
};

struct ServerOptions {
  int port = 0;  // 0: any free port
  std::chrono::milliseconds latency{0};
  std::vector<FaultRule> faults;
  // Worker threads; each idle keep-alive connection holds one for up to five seconds.
  std::size_t threads = 16;
};

// Fills `options.latency` and `options.faults` from a scenario section's optional members
// "latencyMs" (a whole number >= 0) and "faults" (a list of rules). `where` names the section in
// error texts, e.g. "ninja".
platform::Error ReadServerOptions(const nlohmann::json& section, std::string_view where,
                                  ServerOptions& options);

class Server {
 public:
  using Clock = std::chrono::steady_clock;
  using Handler = std::function<Response(const Request&)>;
  using DumpHook = std::function<nlohmann::json()>;

  // Binds 127.0.0.1:`options.port` and starts answering. Fails when the port is taken.
  static platform::Result<std::unique_ptr<Server>> Start(Handler handler,
                                                         ServerOptions options = {});

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  // Use Start.
  Server(Key, Handler handler, const ServerOptions& options);

  // Stops listening, wakes delayed answers and joins every thread.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string base_url() const;

  // A copy of the journal, oldest first.
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();

  void AddFault(FaultRule rule);
  void ClearFaults();
  void SetLatency(std::chrono::milliseconds latency);

  // TCP connections accepted and requests received since the start (never reset).
  std::size_t ConnectionCount() const { return connections_.load(); }
  std::size_t RequestCount() const { return requests_.load(); }

  // The simulator's state as JSON through the hook it installed; null without one.
  void SetDumpHook(DumpHook hook);
  nlohmann::json Dump() const;

 private:
  void Serve(const httplib::Request& in, httplib::Response& out);
  // The answer to send; nullopt when the connection was dropped instead.
  std::optional<Response> Answer(const Request& request, const httplib::Request& in,
                                 Clock::time_point due, bool& truncate);
  // Waits until `deadline`; false when the server began stopping first.
  bool PauseUntil(Clock::time_point deadline);
  // The rule that takes this request, with one of its matches consumed.
  std::optional<FaultRule> TakeFault(const Request& request);
  void SetStatus(std::size_t index, int status);

  Handler handler_;
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
  int port_ = 0;

  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> requests_{0};

  mutable std::mutex mutex_;  // guards everything below it
  std::vector<JournalEntry> journal_;
  std::size_t journal_base_ = 0;  // index of journal_[0] since the start, so clearing is safe
  std::vector<FaultRule> faults_;
  std::chrono::milliseconds latency_{0};
  DumpHook dump_;
  bool stopping_ = false;
  std::condition_variable wake_;
};

}  // namespace sim
