// Sends COUNT GET requests to URL one after the other through the program's HTTP client and
// does nothing else. Run against the simulators with the job's request count, it shows what
// the harness itself adds to every request (simulator, loopback, scheduling), so that the
// job's own share of a run's time can be told apart.
//
//   assetsync_reference_client URL COUNT
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/http.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: assetsync_reference_client URL COUNT\n", stderr);
    return 2;
  }
  const std::string_view count_text = argv[2];
  long count = 0;
  const auto [end, error] =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  if (error != std::errc() || end != count_text.data() + count_text.size() || count < 1) {
    std::fputs("assetsync_reference_client: COUNT must be a whole number above 0\n", stderr);
    return 2;
  }
  const platform::http::Client client({.timeout = std::chrono::seconds(60)});
  const platform::http::Request request{"GET", argv[1], {}, std::nullopt};
  for (long i = 0; i < count; ++i) {
    if (auto [response, failure] = client.Do(request); failure) {
      std::fprintf(stderr, "assetsync_reference_client: %s\n", failure.text().c_str());
      return 1;
    }
  }
  return 0;
}
