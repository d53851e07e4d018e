/*
 * Lookups over State's vectors: organisations and field definitions by linear scan, devices by
 * binary search over their ascending ids; each returns nullptr when nothing matches.
 */
#include "sim/ninja/model.h"

#include <algorithm>

namespace sim::ninja {

Organization* State::FindOrganization(std::int64_t id) {
  const auto it = std::find_if(organizations.begin(), organizations.end(),
                               [id](const Organization& o) { return o.id == id; });
  return it == organizations.end() ? nullptr : &*it;
}

const Organization* State::FindOrganization(std::int64_t id) const {
  return const_cast<State*>(this)->FindOrganization(id);
}

const Device* State::FindDevice(std::int64_t id) const {
  // lower_bound needs devices sorted by id, as LoadState leaves them; with ids 3, 7, 9 and id 8 it
  // stops at 9, whose id differs, giving nullptr.
  const auto it =
      std::lower_bound(devices.begin(), devices.end(), id,
                       [](const Device& d, std::int64_t wanted) { return d.id < wanted; });
  return it == devices.end() || it->id != id ? nullptr : &*it;
}

const FieldDefinition* State::FindField(const std::string& name) const {
  const auto it = std::find_if(field_definitions.begin(), field_definitions.end(),
                               [&name](const FieldDefinition& f) { return f.name == name; });
  return it == field_definitions.end() ? nullptr : &*it;
}

}  // namespace sim::ninja
