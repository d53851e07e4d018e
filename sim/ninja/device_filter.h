// The device filter ("df") of the query endpoints: clauses joined by AND, each one of
//   FIELD eq VALUE    FIELD = VALUE    FIELD in (VALUE, VALUE, ...)
// over the fields id (device), org (organisation), loc (location), all whole numbers, and
// class (node class, e.g. WINDOWS_SERVER). Keywords ignore letter case; blanks are free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "sim/ninja/model.h"

namespace sim::ninja {

class DeviceFilter {
 public:
  // An empty text matches every device. Anything else the grammar above does not cover fails.
  static platform::Result<DeviceFilter> Parse(std::string_view text);

  bool Matches(const Device& device) const;
  // The ids of the filter's first "id" clause, ascending and without repeats, so that a caller
  // can look those devices up rather than test every device; nothing without such a clause.
  // Matches still decides.
  std::optional<std::vector<std::int64_t>> CandidateIds() const;

 private:
  enum class Field { kId, kOrganization, kLocation, kClass };
  struct Clause {
    Field field;
    std::vector<std::string> values;  // numbers in their canonical decimal form
  };
  std::vector<Clause> clauses_;
};

}  // namespace sim::ninja
