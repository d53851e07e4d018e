// What a run changed in the two simulated services, worked out from their state before and
// after it and from the requests they journaled meanwhile, and its printed form.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/server.h"
#include "sim/ninja/model.h"

namespace sim::tool {

// The parts of both services' state the summary compares.
struct Snapshot {
  ninja::State ninja;
  std::vector<nlohmann::ordered_json> assets;  // Asset_RMM__c records in their scenario form
};

struct Journals {
  std::vector<JournalEntry> ninja;
  std::vector<JournalEntry> salesforce;
};

// A record written to: its label, and whether the write changed anything.
struct Written {
  std::string label;
  bool changed = true;
};

struct Traffic {
  std::size_t requests = 0;
  std::size_t failed = 0;  // answered 400 or above, or dropped
};

// Labels read "Name (id)"; lists follow the order of the journal, except created organisations,
// which follow their ids.
struct Summary {
  Traffic ninja;
  std::vector<std::string> organizations_created;
  std::vector<Written> organizations_updated;  // name or description rewritten, custom fields set
  std::vector<Written> organizations_flagged;  // "suppressionEnAttente" set to true
  std::vector<std::string> locations_renamed;  // "Organisation: Old → New"
  Traffic salesforce;
  std::vector<std::string> assets_created;
  std::vector<Written> assets_updated;
  std::vector<std::string> assets_refused;  // "external id (status)"
};

// Only writes answered with success count; each record is listed once per list.
Summary Summarise(const Snapshot& before, const Snapshot& after, const Journals& journals);

// A few lines under `title`, one per kind of change, lists wrapped to 100 columns.
std::string FormatSummary(const Summary& summary, std::string_view title);

}  // namespace sim::tool
