// Salesforce record ids: 15-character case-sensitive ids and their 18-character case-safe form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim::salesforce {

// The three characters that make a 15-character id safe against case folding.
std::string CaseSafeSuffix(std::string_view id15);

// The canonical 18-character form of a 15- or 18-character id, or nothing when `id` is not
// one. An 18-character id is accepted in any letter case, since its suffix restores the case.
std::optional<std::string> CanonicalId(std::string_view id);

// Deals out fresh ids (`{prefix}5g0` followed by a counter in base 62). Not thread-safe: the
// owner serialises calls.
class IdGenerator {
 public:
  explicit IdGenerator(std::uint64_t first = 1000000) : next_(first) {}
  // An 18-character id starting with the three-character `prefix`.
  std::string Next(std::string_view prefix);

 private:
  std::uint64_t next_;
};

}  // namespace sim::salesforce
