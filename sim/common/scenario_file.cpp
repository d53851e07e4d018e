#include "sim/common/scenario_file.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace sim {

platform::Result<nlohmann::json> ReadScenarioFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, platform::Errorf("{}: cannot open the scenario file", path)};
  std::stringstream content;
  content << file.rdbuf();
  try {
    return {nlohmann::json::parse(content.str()), {}};
  } catch (const nlohmann::json::parse_error& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its position and reason.
    std::string_view what = e.what();
    if (const std::size_t tag_end = what.find("] "); tag_end != std::string_view::npos) {
      what.remove_prefix(tag_end + 2);
    }
    return {{}, platform::Errorf("{}: {}", path, what)};
  }
}

}  // namespace sim
