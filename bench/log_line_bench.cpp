// Formatting levelled log lines: a plain line, one with a value that needs quoting, and the
// multi-line report of the account pass.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/log.h"

namespace {

using platform::log::Field;
using platform::log::FormatLine;
using platform::log::Level;
using platform::log::Line;

void FormatLines(benchmark::State& state, const Line& line) {
  for (auto _ : state) {
    std::string text = FormatLine(line);
    benchmark::DoNotOptimize(text.data());
  }
}

void FormatPlainLine(benchmark::State& state) {
  const std::array fields{Field("device", 5001)};
  FormatLines(state, Line{Level::Warn, {}, {}, "assetsync - no computer systems found", fields});
}
BENCHMARK(FormatPlainLine);

void FormatQuotedLine(benchmark::State& state) {
  const std::array fields{Field("organization", std::string("SAS Librairie Nicolas")),
                          Field("assets", 42)};
  FormatLines(
      state, Line{Level::Debug, {}, "sync/assetsync.cpp:118", "assetsync - pushed assets", fields});
}
BENCHMARK(FormatQuotedLine);

void FormatMultiLineValue(benchmark::State& state) {
  const std::array fields{Field("took", std::string("1.234s")),
                          Field("report", std::string("2 organizations created\n95 updated\n5 "
                                                      "deleted"))};
  FormatLines(state, Line{Level::Info, {}, {}, "Salesforce -> NinjaRMM sync done", fields});
}
BENCHMARK(FormatMultiLineValue);

}  // namespace
