// assetsync-sim: the two simulators for people (see sim/README.md).
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "sim/tool/commands.h"
#include "sim/tool/options.h"

namespace {

// std::visit needs an overload for each alternative of the variant, so adding an alternative to
// Invocation requires adding one here.
struct Dispatch {
  int operator()(sim::tool::HelpTopic topic) const {
    std::cout << sim::tool::HelpText(topic);
    return 0;
  }
  int operator()(const sim::tool::RunOptions& options) const {
    return sim::tool::Run(options, std::cout, std::cerr);
  }
  int operator()(const sim::tool::ServeOptions& options) const {
    return sim::tool::Serve(options, std::cout, std::cerr);
  }
};

}  // namespace

// argv[0] is skipped. A parse error exits with kUsageError before any simulator starts.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto [invocation, error] = sim::tool::ParseArguments(arguments);
  if (error) {
    std::cerr << "assetsync-sim: " << error.text() << '\n';
    return sim::tool::kUsageError;
  }
  return std::visit(Dispatch{}, invocation);
}
