#include "sim/common/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <filesystem>
#include <string_view>

namespace sim {
namespace {

constexpr const char* kHost = "127.0.0.1";

// Counts the connections the listener hands over: one task per accepted socket.
class CountingQueue : public httplib::TaskQueue {
 public:
  CountingQueue(std::size_t threads, std::atomic<std::size_t>& count)
      : pool_(threads), count_(count) {}

  void enqueue(std::function<void()> task) override {
    ++count_;
    pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<std::size_t>& count_;
};

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// httplib does not hand the socket to handlers; find it by its two ports among our descriptors.
int FindConnection(int local_port, int remote_port) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
      continue;
    }
    if (PortOf(local) == local_port && PortOf(peer) == remote_port) return fd;
  }
  return -1;
}

Request FromHttplib(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  const std::string_view target = in.target;
  const std::size_t question = target.find('?');
  out.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
  for (const auto& [name, value] : in.headers) out.headers.emplace_back(name, value);
  out.body = in.body;
  return out;
}

void ToHttplib(const Response& response, bool truncate, httplib::Response& out) {
  out.status = response.status;
  for (const auto& [name, value] : response.headers) out.set_header(name, value);
  if (truncate) {
    auto body = std::make_shared<const std::string>(response.body);
    out.set_content_provider(
        body->size(), response.content_type,
        [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset == 0 && body->size() >= 2) sink.write(body->data(), body->size() / 2);
          return false;  // ends the answer early; httplib then closes the connection
        });
  } else if (!response.body.empty()) {
    out.set_content(response.body, response.content_type);
  }
}

Response Unavailable() {
  return Response{503, "simulator stopping", "text/plain", {}};
}

bool IsBrotli(std::string_view coding) {
  coding = coding.substr(0, coding.find(';'));
  while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
    coding.remove_prefix(1);
  }
  while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
    coding.remove_suffix(1);
  }
  return coding.size() == 2 && (coding[0] | 0x20) == 'b' && (coding[1] | 0x20) == 'r';
}

// httplib picks brotli at its slowest setting whenever the client accepts it, which costs
// milliseconds per answer and would swamp what benchmarks measure; the real services answer in
// gzip. httplib reads the header again when it writes the answer, from a request it owns and
// hands to handlers as const, so the header is rewritten in place.
void DeclineBrotli(const httplib::Request& in) {
  auto& headers = const_cast<httplib::Request&>(in).headers;
  const auto [first, last] = headers.equal_range("Accept-Encoding");
  for (auto it = first; it != last; ++it) {
    std::string kept;
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view coding = rest.substr(0, comma);
      if (!IsBrotli(coding)) {
        if (!kept.empty()) kept += ',';
        kept += coding;
      }
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    it->second = kept;
  }
}

}  // namespace

platform::Error ReadServerOptions(const nlohmann::json& section, std::string_view where,
                                  ServerOptions& options) {
  if (!section.is_object()) return platform::Errorf("{}: expected an object", where);
  if (const auto it = section.find("latencyMs"); it != section.end()) {
    if (!it->is_number_integer() || it->get<long long>() < 0) {
      return platform::Errorf("{}.latencyMs: expected a whole number of milliseconds >= 0", where);
    }
    options.latency = std::chrono::milliseconds(it->get<long long>());
  }
  if (const auto it = section.find("faults"); it != section.end()) {
    if (!it->is_array()) return platform::Errorf("{}.faults: expected a list", where);
    for (std::size_t i = 0; i < it->size(); ++i) {
      auto [rule, error] = FaultRuleFromJson((*it)[i]);
      if (error) return platform::Wrapf(error, "{}.faults[{}]: {}", where, i, error);
      options.faults.push_back(std::move(rule));
    }
  }
  return {};
}

platform::Result<std::unique_ptr<Server>> Server::Start(Handler handler, ServerOptions options) {
  auto server = std::make_unique<Server>(Key{}, std::move(handler), options);
  httplib::Server& http = *server->http_;
  int port = options.port;
  if (port == 0) {
    port = http.bind_to_any_port(kHost);
  } else if (!http.bind_to_port(kHost, port)) {
    port = -1;
  }
  if (port <= 0) {
    return {nullptr,
            platform::Errorf("cannot listen on {}:{}: port unavailable", kHost, options.port)};
  }
  server->port_ = port;
  Server* raw = server.get();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  server->listener_ = std::thread([raw, finished] {
    raw->http_->listen_after_bind();
    *finished = true;
  });
  // httplib's stop() is ignored until the accept loop runs: wait for it so that a server
  // destroyed at once still stops.
  while (!http.is_running() && !*finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (*finished) return {nullptr, platform::Errorf("cannot listen on {}:{}", kHost, port)};
  return {std::move(server), {}};
}

Server::Server(Key, Handler handler, const ServerOptions& options)
    : handler_(std::move(handler)),
      http_(std::make_unique<httplib::Server>()),
      faults_(options.faults),
      latency_(options.latency) {
  const std::size_t threads = options.threads;
  // httplib takes ownership of the queue it gets from this factory.
  http_->new_task_queue = [this, threads] {
    return std::make_unique<CountingQueue>(threads, connections_).release();
  };
  // httplib's default also sets SO_REUSEPORT, which would let a second simulator share a busy
  // port silently.
  http_->set_socket_options([](int sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Without it Nagle's algorithm and delayed acknowledgements cost 40 ms per keep-alive request.
  http_->set_tcp_nodelay(true);
  // Clients such as libcurl keep one connection for a whole run; do not close it ourselves.
  http_->set_keep_alive_max_count(1'000'000);
  const auto serve = [this](const httplib::Request& in, httplib::Response& out) { Serve(in, out); };
  http_->Get(".*", serve);
  http_->Post(".*", serve);
  http_->Put(".*", serve);
  http_->Patch(".*", serve);
  http_->Delete(".*", serve);
  http_->Options(".*", serve);
}

Server::~Server() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  http_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string Server::base_url() const {
  return "http://" + std::string(kHost) + ":" + std::to_string(port_);
}

std::vector<JournalEntry> Server::Journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

void Server::ClearJournal() {
  std::lock_guard lock(mutex_);
  journal_base_ += journal_.size();
  journal_.clear();
}

void Server::AddFault(FaultRule rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(rule));
}

void Server::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void Server::SetLatency(std::chrono::milliseconds latency) {
  std::lock_guard lock(mutex_);
  latency_ = latency;
}

void Server::SetDumpHook(DumpHook hook) {
  std::lock_guard lock(mutex_);
  dump_ = std::move(hook);
}

nlohmann::json Server::Dump() const {
  DumpHook hook;
  {
    std::lock_guard lock(mutex_);
    hook = dump_;
  }
  return hook ? hook() : nlohmann::json();
}

void Server::Serve(const httplib::Request& in, httplib::Response& out) {
  const Clock::time_point arrival = Clock::now();
  const Request request = FromHttplib(in);
  DeclineBrotli(in);
  std::size_t index = 0;
  std::chrono::milliseconds latency{0};
  {
    std::lock_guard lock(mutex_);
    index = journal_base_ + journal_.size();
    journal_.push_back(JournalEntry{request, 0});
    latency = latency_;
  }
  ++requests_;
  // The answer is worked out at once and sent when the latency has passed since the request
  // arrived, so the simulator's own work hides inside the latency as a remote service's does.
  const Clock::time_point due = arrival + latency;
  bool truncate = false;
  std::optional<Response> response = Answer(request, in, due, truncate);
  if (!response) return;
  if (!PauseUntil(due)) response = Unavailable();
  SetStatus(index, response->status);
  ToHttplib(*response, truncate, out);
}

std::optional<Response> Server::Answer(const Request& request, const httplib::Request& in,
                                       Clock::time_point due, bool& truncate) {
  const std::optional<FaultRule> fault = TakeFault(request);
  if (fault) {
    switch (fault->action) {
      case FaultAction::kDrop:
        if (!PauseUntil(due)) return Unavailable();
        if (const int fd = FindConnection(port_, in.remote_port); fd >= 0) {
          shutdown(fd, SHUT_RDWR);
        }
        return std::nullopt;
      case FaultAction::kRespond:
        return Response{fault->status, fault->body, fault->content_type, {}};
      case FaultAction::kDelay:
        // The handler runs only once the delay is over, as on a service that is stuck.
        if (!PauseUntil(due + fault->delay)) return Unavailable();
        break;
      case FaultAction::kTruncate:
        truncate = true;
        break;
    }
  }
  try {
    return handler_(request);
  } catch (const std::exception& e) {
    // A simulator bug: make it visible to the test that hit it.
    return Response{500, std::string("simulator failure: ") + e.what(), "text/plain", {}};
  }
}

bool Server::PauseUntil(Clock::time_point deadline) {
  // A timed wake-up comes 100 to 200 us late on a virtual machine, which would add to every
  // request's latency: ask the kernel for no slack, wake a little early and spin the rest.
  // Spinning, not yielding: a yield hands the CPU to any busy process for a whole time slice.
  static thread_local const bool kNoTimerSlack = prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
  static_cast<void>(kNoTimerSlack);
  constexpr auto kWakeEarly = std::chrono::microseconds(300);
  {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    if (Clock::now() >= deadline) return true;
    if (wake_.wait_until(lock, deadline - kWakeEarly, [this] { return stopping_; })) return false;
  }
  while (Clock::now() < deadline) {
  }
  return true;
}

std::optional<FaultRule> Server::TakeFault(const Request& request) {
  std::lock_guard lock(mutex_);
  for (FaultRule& rule : faults_) {
    if (rule.times == 0) continue;
    if (!rule.method.empty() && rule.method != "*" && rule.method != request.method) continue;
    if (!GlobMatch(rule.path, request.path)) continue;
    if (!QueryMatch(rule.query, request.query)) continue;
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    if (rule.times > 0) --rule.times;
    return rule;
  }
  return std::nullopt;
}

void Server::SetStatus(std::size_t index, int status) {
  std::lock_guard lock(mutex_);
  if (index >= journal_base_ && index - journal_base_ < journal_.size()) {
    journal_[index - journal_base_].status = status;
  }
}

}  // namespace sim
