/*
 * Works out what one run changed by pairing the requests each simulator journaled with state
 * snapshots taken before and after the run. For ninja, the journal yields successful organisation
 * creations, updates, deletion flags and location renames. For Salesforce, it yields asset
 * upserts. In both cases the before and after records are compared, so a rewrite of identical
 * values is told apart from a real change. FormatSummary turns the result into fixed-width lines
 * that list labels wrapped at kWidth columns and count unchanged writes instead of naming them.
 */
#include "sim/tool/summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace sim::tool {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::size_t kWidth = 100;
constexpr std::string_view kArrow = " → ";

// Splits at each "/" and drops every empty segment, so "/v2//organization/7/" gives v2,
// organization, 7.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (slash != 0) out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Only a whole decimal text counts. An empty text, "+5", "12a" or a value beyond the int64 range
// gives nullopt; a leading "-" is accepted.
std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

bool Succeeded(const JournalEntry& entry) {
  return entry.status >= 200 && entry.status < 300;
}

// A status of 0, meaning dropped, counts as failed along with 400 and above. A 3xx answer is
// neither succeeded nor failed.
Traffic CountTraffic(const std::vector<JournalEntry>& journal) {
  Traffic traffic{journal.size(), 0};
  traffic.failed = static_cast<std::size_t>(std::count_if(
      journal.begin(), journal.end(),
      [](const JournalEntry& entry) { return entry.status == 0 || entry.status >= 400; }));
  return traffic;
}

// Compares member by member. The location list is compared in order by SameOrganization, so the
// same locations in a new order count as a change.
bool SameLocation(const ninja::Location& a, const ninja::Location& b) {
  return a.id == b.id && a.name == b.name && a.address == b.address &&
         a.description == b.description && a.user_data == b.user_data && a.tags == b.tags &&
         a.fields == b.fields;
}

bool SameOrganization(const ninja::Organization& a, const ninja::Organization& b) {
  return a.name == b.name && a.description == b.description && a.user_data == b.user_data &&
         a.node_approval_mode == b.node_approval_mode && a.tags == b.tags && a.fields == b.fields &&
         a.custom_fields == b.custom_fields &&
         std::equal(a.locations.begin(), a.locations.end(), b.locations.begin(), b.locations.end(),
                    SameLocation);
}

std::string Label(std::string_view name, std::string_view id) {
  return fmt::format("{} ({})", name, id);
}

// An id missing from the state still gives a label, with "?" as the name.
std::string OrganizationLabel(const ninja::State& state, std::int64_t id) {
  const ninja::Organization* organization = state.FindOrganization(id);
  return Label(organization == nullptr ? "?" : organization->name, std::to_string(id));
}

// When found, `index` receives the location's position in the list; FormerName uses that position
// to find the matching location in the template.
const ninja::Location* FindLocation(const ninja::Organization& organization, std::int64_t id,
                                    std::size_t* index = nullptr) {
  for (std::size_t i = 0; i < organization.locations.size(); ++i) {
    if (organization.locations[i].id != id) continue;
    if (index != nullptr) *index = i;
    return &organization.locations[i];
  }
  return nullptr;
}

const ninja::Location* FindLocation(const ninja::State& state, std::int64_t id) {
  for (const ninja::Organization& organization : state.organizations) {
    if (const ninja::Location* found = FindLocation(organization, id)) return found;
  }
  return nullptr;
}

// The ninja writes of one run, by what they touched.
struct NinjaWrites {
  // AddOnce keeps each id once, at the position of its first write.
  std::vector<std::int64_t> updated;  // organisations, in first-write order
  // An organisation whose custom-field writes both set the flag and did not set it appears here
  // and in updated.
  std::vector<std::int64_t> flagged;
  std::vector<std::pair<std::int64_t, std::int64_t>> renamed;  // organisation, location
  // A set, so repeated creations from one template still count as a single template.
  std::set<std::int64_t> templates;                            // of organisations created
};

// The linear search makes adding n distinct values quadratic, but it keeps first-seen order, which
// the summary lists follow.
template <typename T>
void AddOnce(std::vector<T>& list, T value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// Parsing does not throw, so a malformed body counts as not flagged. Only a top-level boolean true
// counts; the string "true" does not.
bool SetsDeletionFlag(const std::string& body) {
  const json fields = json::parse(body, nullptr, false);
  const auto flag = fields.is_object() ? fields.find("suppressionEnAttente") : fields.end();
  return flag != fields.end() && flag->is_boolean() && flag->get<bool>();
}

// Each entry runs up to the next "&" or the end. The first entry with the name decides, so
// "a=1&templateOrganizationId=42" gives 42, and "templateOrganizationId=x" gives nullopt without
// looking further.
std::optional<std::int64_t> TemplateOf(std::string_view query) {
  constexpr std::string_view kName = "templateOrganizationId=";
  while (!query.empty()) {
    const std::string_view entry = query.substr(0, query.find('&'));
    if (entry.starts_with(kName)) return Number(entry.substr(kName.size()));
    if (entry.size() == query.size()) break;
    query.remove_prefix(entry.size() + 1);
  }
  return std::nullopt;
}

// Only successful requests under /v2 count. POST /v2/organizations records its template. PATCH
// /v2/organization/ID is an update. PATCH .../ID/custom-fields is a flag when it sets
// suppressionEnAttente to true, and otherwise an update. PATCH .../ID/locations/LOC is a rename.
// An entry with a non-numeric id is skipped.
NinjaWrites ReadNinjaWrites(const std::vector<JournalEntry>& journal) {
  NinjaWrites writes;
  for (const JournalEntry& entry : journal) {
    if (!Succeeded(entry)) continue;
    const std::vector<std::string_view> parts = Segments(entry.request.path);
    if (parts.size() < 2 || parts[0] != "v2") continue;
    const std::string& method = entry.request.method;
    if (method == "POST" && parts.size() == 2 && parts[1] == "organizations") {
      if (const auto id = TemplateOf(entry.request.query)) writes.templates.insert(*id);
      continue;
    }
    if (method != "PATCH" || parts.size() < 3 || parts[1] != "organization") continue;
    const std::optional<std::int64_t> id = Number(parts[2]);
    if (!id) continue;
    if (parts.size() == 3) {
      AddOnce(writes.updated, *id);
    } else if (parts.size() == 4 && parts[3] == "custom-fields") {
      if (SetsDeletionFlag(entry.request.body)) {
        AddOnce(writes.flagged, *id);
      } else {
        AddOnce(writes.updated, *id);
      }
    } else if (parts.size() == 5 && parts[3] == "locations") {
      if (const auto location = Number(parts[4]))
        AddOnce(writes.renamed, std::pair{*id, *location});
    }
  }
  return writes;
}

// The name a renamed location had before the run. A location of an organisation created in the
// run started as a copy of the template's location at the same place, when one template served.
std::optional<std::string> FormerName(const Snapshot& before, const NinjaWrites& writes,
                                      const ninja::Organization& organization,
                                      std::int64_t location_id) {
  // An id found anywhere before the run gives its old name, whichever organisation held it then.
  if (const ninja::Location* old = FindLocation(before.ninja, location_id)) return old->name;
  std::size_t index = 0;
  // Otherwise a name comes from the template only when exactly one template served, the
  // organisation is new in this run, and the location is still in it. With two templates, which
  // one served is unknown.
  if (writes.templates.size() != 1 || before.ninja.FindOrganization(organization.id) != nullptr ||
      FindLocation(organization, location_id, &index) == nullptr) {
    return std::nullopt;
  }
  const ninja::Organization* model = before.ninja.FindOrganization(*writes.templates.begin());
  // Matching is by position: the location at index 2 takes the name of the template's third
  // location. A template with fewer locations gives no former name.
  if (model == nullptr || index >= model->locations.size()) return std::nullopt;
  return model->locations[index].name;
}

void SummariseNinja(const Snapshot& before, const Snapshot& after,
                    const std::vector<JournalEntry>& journal, Summary& out) {
  out.ninja = CountTraffic(journal);
  // Creations come from comparing states, not from the journal, so they follow the after state's
  // order.
  for (const ninja::Organization& organization : after.ninja.organizations) {
    if (before.ninja.FindOrganization(organization.id) == nullptr) {
      out.organizations_created.push_back(
          Label(organization.name, std::to_string(organization.id)));
    }
  }
  const NinjaWrites writes = ReadNinjaWrites(journal);
  for (const std::int64_t id : writes.updated) {
    const ninja::Organization* old = before.ninja.FindOrganization(id);
    const ninja::Organization* now = after.ninja.FindOrganization(id);
    if (old == nullptr || now == nullptr) continue;  // created in this run
    // changed is false when the PATCH left every compared member as it was.
    out.organizations_updated.push_back(
        {OrganizationLabel(after.ninja, id), !SameOrganization(*old, *now)});
  }
  for (const std::int64_t id : writes.flagged) {
    const ninja::Organization* old = before.ninja.FindOrganization(id);
    // A flag counts as new unless it was already boolean true before the run. An organisation
    // missing from the before state therefore counts as newly flagged.
    const bool was_flagged = old != nullptr &&
                             old->custom_fields.contains("suppressionEnAttente") &&
                             old->custom_fields["suppressionEnAttente"] == true;
    out.organizations_flagged.push_back({OrganizationLabel(after.ninja, id), !was_flagged});
  }
  for (const auto& [organization_id, location_id] : writes.renamed) {
    const ninja::Organization* organization = after.ninja.FindOrganization(organization_id);
    const ninja::Location* location =
        organization == nullptr ? nullptr : FindLocation(*organization, location_id);
    // A rename whose organisation or location no longer exists after the run is left out.
    if (location == nullptr) continue;
    std::string text = organization->name + ": ";
    // Without a known former name, the text reads just "Org: New".
    if (const auto former = FormerName(before, writes, *organization, location_id)) {
      text += *former + std::string(kArrow);
    }
    out.locations_renamed.push_back(text + location->name);
  }
}

// Compares byte by byte with tolower, so only single-byte letters fold. Texts of different lengths
// are never equal.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Assets by the text of one member, letter case ignored; the first of equal texts wins. A scan
// per written asset made the summary of a large fleet quadratic.
class AssetIndex {
 public:
  // Stores pointers into `assets`, which must outlive the index and stay unresized. Because
  // emplace keeps the first asset for a folded text, a later asset differing only in case cannot
  // be found.
  AssetIndex(const std::vector<ordered_json>& assets, std::string_view member) {
    for (const ordered_json& asset : assets) {
      const auto found = asset.find(member);
      if (found != asset.end() && found->is_string()) {
        by_text_.emplace(Folded(found->get_ref<const std::string&>()), &asset);
      }
    }
  }

  const ordered_json* Find(std::string_view text) const {
    const auto found = by_text_.find(Folded(text));
    return found == by_text_.end() ? nullptr : found->second;
  }

 private:
  static std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }

  std::unordered_map<std::string, const ordered_json*> by_text_;
};

void SummariseSalesforce(const Snapshot& before, const Snapshot& after,
                         const std::vector<JournalEntry>& journal, Summary& out) {
  out.salesforce = CountTraffic(journal);
  // Only the first PATCH for each external-id text is considered, whether or not it succeeded; the
  // text comparison is case-sensitive.
  std::set<std::string> seen;
  // One index per external-id member named in a path, built the first time that member appears.
  // std::less<> allows lookup by string_view.
  std::map<std::string, AssetIndex, std::less<>> after_by_member;
  const AssetIndex before_by_id(before.assets, "Id");
  for (const JournalEntry& entry : journal) {
    // PATCH /services/data/vNN.0/sobjects/Asset_RMM__c/ExternalID__c/{value}
    const std::vector<std::string_view> parts = Segments(entry.request.path);
    // /services/data/vNN.0/sobjects/Asset_RMM__c/ExternalID__c/ABC splits into seven segments,
    // with the member at 5 and the value at 6. The object name matches in any letter case.
    if (entry.request.method != "PATCH" || parts.size() != 7 || parts[3] != "sobjects" ||
        !EqualsIgnoreCase(parts[4], "Asset_RMM__c")) {
      continue;
    }
    const std::string key(parts[6]);
    if (!seen.insert(key).second) continue;
    // A refused first write is listed as, for example, "ABC (400)". Any later write of the same
    // key is skipped even if it succeeded.
    if (!Succeeded(entry)) {
      out.assets_refused.push_back(Label(key, std::to_string(entry.status)));
      continue;
    }
    auto index = after_by_member.find(parts[5]);
    if (index == after_by_member.end()) {
      index = after_by_member.emplace(parts[5], AssetIndex(after.assets, parts[5])).first;
    }
    const ordered_json* now = index->second.Find(key);
    const std::string name = now != nullptr && now->contains("Name") && (*now)["Name"].is_string()
                                 ? (*now)["Name"].get<std::string>()
                                 : "?";
    // A 201 answer means the upsert created the record; any other success counts as an update.
    if (entry.status == 201) {
      out.assets_created.push_back(Label(name, key));
      continue;
    }
    // The after record is matched to its before state through its Salesforce Id. When either
    // record is missing, the write counts as changed.
    const ordered_json* old = now == nullptr || !now->contains("Id")
                                  ? nullptr
                                  : before_by_id.Find((*now)["Id"].get<std::string>());
    out.assets_updated.push_back({Label(name, key), old == nullptr || *old != *now});
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), that is, code points.
// kArrow's arrow therefore takes one column though it is three bytes.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

// "  label   count  item, item, ..." wrapped under the first item.
std::string Line(std::string_view label, std::size_t count, const std::vector<std::string>& items,
                 std::string_view tail = {}) {
  // Two spaces, a 22-column label and a 4-column count make a 28-column prefix. Wrapped items
  // start at column 30.
  std::string out = fmt::format("  {:<22}{:>4}", label, count);
  const std::size_t indent = Columns(out) + 2;
  std::size_t column = Columns(out);
  std::string_view separator = "  ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    // An item goes to a new line when it would pass column 100 after its space, unless no item
    // follows the prefix yet. So the first item and any item just after a wrap never wrap, and an
    // overlong item overflows instead.
    if (column + 1 + Columns(item) > kWidth && column > indent) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else {
      out += separator;
      column += Columns(separator);
    }
    out += item;
    column += Columns(item);
    separator = " ";
  }
  // The tail follows the last item after "; ", or follows the count after two spaces when nothing
  // is listed.
  if (!tail.empty()) {
    out += items.empty() ? "  " : "; ";
    out += tail;
  }
  return out + "\n";
}

// Lists the writes that changed something and counts the others as `unchanged`.
std::string WrittenLine(std::string_view label, const std::vector<Written>& written,
                        std::string_view unchanged = "unchanged") {
  std::vector<std::string> changed;
  for (const Written& item : written) {
    if (item.changed) changed.push_back(item.label);
  }
  // Example: five writes with two changed give the count 5, the two labels and "3 unchanged".
  // Three writes with none changed give "all unchanged".
  const std::size_t others = written.size() - changed.size();
  std::string tail;
  if (others > 0) {
    tail = changed.empty() ? fmt::format("all {}", unchanged)
                           : fmt::format("{} {}", others, unchanged);
  }
  return Line(label, written.size(), changed, tail);
}

std::string TrafficLine(std::string_view service, const Traffic& traffic) {
  return fmt::format("{}: {} requests, {}\n", service, traffic.requests,
                     traffic.failed == 0 ? std::string("none failed")
                                         : fmt::format("{} failed or dropped", traffic.failed));
}

}  // namespace

// Ninja first, then Salesforce; each part fills only its own members of the summary.
Summary Summarise(const Snapshot& before, const Snapshot& after, const Journals& journals) {
  Summary summary;
  SummariseNinja(before, after, journals.ninja, summary);
  SummariseSalesforce(before, after, journals.salesforce, summary);
  return summary;
}

// The refused line appears only when there were refusals. Every other line is printed even with a
// count of 0.
std::string FormatSummary(const Summary& summary, std::string_view title) {
  std::string out = std::string(title) + "\n";
  out += TrafficLine("NinjaRMM", summary.ninja);
  out += Line("organisations created", summary.organizations_created.size(),
              summary.organizations_created);
  out += WrittenLine("organisations updated", summary.organizations_updated);
  out += WrittenLine("organisations flagged", summary.organizations_flagged, "already flagged");
  out += Line("locations renamed", summary.locations_renamed.size(), summary.locations_renamed);
  out += TrafficLine("Salesforce", summary.salesforce);
  out += Line("assets created", summary.assets_created.size(), summary.assets_created);
  out += WrittenLine("assets updated", summary.assets_updated);
  if (!summary.assets_refused.empty()) {
    out += Line("assets refused", summary.assets_refused.size(), summary.assets_refused);
  }
  return out;
}

}  // namespace sim::tool
