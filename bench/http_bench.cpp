// One keep-alive round trip through the program's HTTP client to a loopback server answering a
// query page: what every request of the job costs before any decoding. The CPU column counts
// the client thread alone; the server answers from its own threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/device_listing.h"
#include "platform/http.h"
#include "sim/common/server.h"

namespace {

void HttpRoundTrip(benchmark::State& state) {
  const std::string page = bench::ComputerSystemPage();
  auto [server, error] = sim::Server::Start([&page](const sim::Request&) {
    return sim::Response{200, page, "application/json", {}};
  });
  if (error) {
    state.SkipWithError(error.text().c_str());
    return;
  }
  const platform::http::Client client({.timeout = std::chrono::seconds(60)});
  const platform::http::Request request{
      "GET",
      server->base_url() + "/v2/queries/computer-systems?df=id+eq+5001&pageSize=20",
      {{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"},
       {"Accept", "application/json"}},
      std::nullopt};
  for (auto _ : state) {
    auto [response, failure] = client.Do(request);
    if (failure || response.body != page) {
      state.SkipWithError("the round trip failed");
      break;
    }
  }
}
BENCHMARK(HttpRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
