// Decoding NinjaRMM answers into records: the device listing of an organisation and the two
// one-row query pages each device costs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/device_listing.h"
#include "platform/json.h"
#include "rmmapi/records.h"

namespace {

void DecodeDeviceList(benchmark::State& state) {
  const std::string body = bench::DeviceListing(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<rmmapi::Device> devices;
    if (auto err = platform::json::Decode(body, devices)) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    benchmark::DoNotOptimize(devices);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeDeviceList)->Arg(1000)->Unit(benchmark::kMillisecond);

template <class Report>
void DecodeQueryPage(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    Report report;
    if (auto err = platform::json::Decode(body, report)) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    if (!report.Results || report.Results->size() != 1) {
      state.SkipWithError("the page did not decode to one row");
      break;
    }
    benchmark::DoNotOptimize(report);
  }
}

void DecodeComputerSystemPage(benchmark::State& state) {
  DecodeQueryPage<rmmapi::ComputerSystemReport>(state, bench::ComputerSystemPage());
}
BENCHMARK(DecodeComputerSystemPage);

void DecodeOperatingSystemPage(benchmark::State& state) {
  DecodeQueryPage<rmmapi::OperatingSystemReport>(state, bench::OperatingSystemPage());
}
BENCHMARK(DecodeOperatingSystemPage);

}  // namespace
