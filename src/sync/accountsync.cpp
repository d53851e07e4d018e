/*
 * Runs the account-to-organisation pass. Three threads read the active accounts, the dead accounts
 * and the NinjaRMM organisations with their custom fields, and fetchAll waits for all three. The
 * organisations are indexed by the Salesforce account id held in their "salesforce" custom field.
 * syncActive then updates or creates an organisation per active account, adding created ones to
 * that same index, and flagDeadAccounts flags the organisations of dead accounts; the first failed
 * write ends the pass, and the index is returned on every path.
 */
#include "sync/accountsync.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/channel.h"
#include "platform/log.h"
#include "platform/textform.h"
#include "platform/time.h"
#include "rmmapi/rmmapi.h"
#include "salesforce/accounts.h"
#include "salesforce/session.h"

namespace syncer {

namespace {

namespace log = platform::log;
using platform::Error;
using salesforce::Account;
using salesforce::AccountsByID;

// The template id passed to CreateOrganization for every new organisation.
constexpr int64_t kTemplateOrganizationID = 6;
constexpr std::string_view kMainLocationName = "Principal";

// Process-wide and never reset; only the pass's own thread touches them.
int64_t createdOrganizations = 0;
// The final report prints these, so a process that runs several passes shows totals since start-up
// rather than per pass.
int64_t updatedOrganizations = 0;
int64_t deletedOrganizations = 0;

// accountsync refuses to write anything when listingError is set, and syncActive creates nothing
// when incomplete is true.
struct OrganizationFetch {
  OrganizationsByAccountID index;
  Error listingError;       // set when the listing failed: the index is then empty
  bool incomplete = false;  // some organisation's custom fields could not be read
};

// A failed read is only logged; whatever map the call returned is still sent, so fetchAll's
// Receive gets exactly one value.
void getActiveAccounts(platform::Channel<AccountsByID>& out) {
  auto [accounts, error] = salesforce::GetActiveAccounts();
  if (error) log::Error("Failed getting active accounts", {{"error", error}});
  out.Send(std::move(accounts));
}

void getDeadAccounts(platform::Channel<AccountsByID>& out) {
  auto [accounts, error] = salesforce::GetDeadAccounts();
  if (error) log::Error("Failed getting dead accounts", {{"error", error}});
  out.Send(std::move(accounts));
}

// Exactly one value is sent on each path, which fetchAll relies on.
void getNinjaOrganizations(platform::Channel<OrganizationFetch>& out) {
  OrganizationFetch fetch;
  auto [organizations, error] = rmmapi::ListOrganizationsDetailed();
  if (error) {
    log::Error("Failed getting ninja organizations", {{"error", error}});
    fetch.listingError = error;
    out.Send(std::move(fetch));
    return;
  }
  // A missing list is treated as empty, giving an empty but complete index.
  if (!organizations) organizations.emplace();
  for (rmmapi::OrganizationDetailed& organization : *organizations) {
    // An organisation whose fields cannot be read is left out of the index and marks it
    // incomplete, because its account could then look unmatched.
    if (Error fieldsError = rmmapi::GetCustomFields(organization)) {
      log::Error("Failed getting ninja organization custom fields", {{"error", fieldsError}});
      fetch.incomplete = true;
      continue;
    }
    std::string accountID = organization.Fields.StringField("salesforce");
    // Organisations linked to no account are left out; when two carry the same account id, the
    // later one in listing order replaces the earlier.
    if (accountID.empty()) continue;
    fetch.index.insert_or_assign(std::move(accountID), std::move(organization));
  }
  out.Send(std::move(fetch));
}

struct Fetched {
  AccountsByID active;
  AccountsByID dead;
  OrganizationFetch organizations;
};

// Runs the three reads concurrently; every thread has ended when this returns.
Fetched fetchAll() {
  // Values are taken in a fixed order, and the threads are joined only after all three have been
  // received.
  platform::Channel<AccountsByID> activeChannel;
  platform::Channel<AccountsByID> deadChannel;
  platform::Channel<OrganizationFetch> organizationChannel;
  std::thread activeTask(getActiveAccounts, std::ref(activeChannel));
  std::thread deadTask(getDeadAccounts, std::ref(deadChannel));
  std::thread organizationTask(getNinjaOrganizations, std::ref(organizationChannel));

  Fetched fetched;
  fetched.active = activeChannel.Receive();
  log::Debug("Get salesforce active accounts", {{"count", fetched.active.size()}});
  fetched.dead = deadChannel.Receive();
  log::Debug("Get salesforce dead accounts", {{"count", fetched.dead.size()}});
  fetched.organizations = organizationChannel.Receive();
  log::Debug("Get ninja organizations", {{"count", fetched.organizations.index.size()}});

  activeTask.join();
  deadTask.join();
  organizationTask.join();
  return fetched;
}

// The cause is both wrapped and written into the text, so the message reads on its own.
Error customFieldsError(const Error& cause, const std::string& accountName,
                        int64_t organizationID) {
  return platform::Wrapf(cause,
                         "impossible de mettre à jour les champs personnalisés de l'organisation "
                         "{} ({}) dans NinjaRMM, {}",
                         accountName, organizationID, cause);
}

// Only the name and the description, taken from the account's address, go in the organisation
// change; the custom fields are a second call, so a failure there leaves the rename in place.
Error updateOrganization(const Account& account, const rmmapi::OrganizationDetailed& existing,
                         const rmmapi::CustomFields& fields) {
  rmmapi::Organization change;
  change.ID = existing.ID;
  change.Name = account.Name;
  change.Description = account.Address;
  if (Error error = rmmapi::UpdateOrganization(change)) {
    return platform::Wrapf(error,
                           "impossible de mettre à jour l'organisation {} ({}) dans NinjaRMM, {}",
                           account.Name, existing.ID, error);
  }
  if (Error error = rmmapi::SetOrganizationCustomFields(existing.ID, fields)) {
    return customFieldsError(error, account.Name, existing.ID);
  }
  ++updatedOrganizations;
  log::Debug("🟧 Update ninja organization", {{"organization", account.Name}});
  return {};
}

Error createOrganization(const Account& account, const rmmapi::CustomFields& fields,
                         OrganizationsByAccountID& index) {
  rmmapi::OrganizationDetailed request;
  request.Name = account.Name;
  request.Description = account.Address;
  auto [created, error] = rmmapi::CreateOrganization(kTemplateOrganizationID, request);
  if (error) {
    return platform::Wrapf(error, "impossible de créer l'organisation {} dans NinjaRMM, {}",
                           account.Name, error);
  }
  if (Error fieldsError = rmmapi::SetOrganizationCustomFields(created.ID, fields)) {
    return customFieldsError(fieldsError, account.Name, created.ID);
  }
  // On this path success is returned without counting the organisation or adding it to the index.
  if (!created.Locations || created.Locations->empty()) {
    log::Warn("Ninja organization has no location", {{"organization", created.Name}});
    return {};
  }

  // Only the first listed location is renamed "Principal" and given the account's address; later
  // locations stay as they are.
  rmmapi::Location principal;
  principal.Name = kMainLocationName;
  principal.Address = account.Address;
  const int64_t firstLocationID = created.Locations->front().ID;
  if (Error locationError = rmmapi::UpdateLocation(created.ID, firstLocationID, principal)) {
    return platform::Wrapf(locationError,
                           "impossible de mettre à jour l'emplacement {} ({}) dans NinjaRMM, {}",
                           account.Name, firstLocationID, locationError);
  }
  // The index copy then holds the location as sent rather than as listed.
  created.Locations->front() = principal;
  ++createdOrganizations;
  log::Debug("🟩 Create ninja organization", {{"organization", created.Name}});
  // Indexed under the account id, so flagDeadAccounts and the asset pass of the same run see the
  // new organisation.
  index.insert_or_assign(account.ID, std::move(created));
  return {};
}

// Only the pending-deletion flag is set; the organisation is not deleted here, though the deleted
// counter grows.
Error flagDead(const Account& account, int64_t organizationID) {
  rmmapi::CustomFields fields = rmmapi::CustomFields::Empty();
  fields.Set("suppressionEnAttente", true);
  if (Error error = rmmapi::SetOrganizationCustomFields(organizationID, fields)) {
    return customFieldsError(error, account.Name, organizationID);
  }
  ++deletedOrganizations;
  log::Debug("🟥 Delete ninja organization", {{"location", account.Name}});
  return {};
}

// The organisation indexed under `accountID`, or nullptr when there is none usable.
const rmmapi::OrganizationDetailed* existingOrganization(const OrganizationsByAccountID& index,
                                                         const std::string& accountID) {
  const auto it = index.find(accountID);
  // An entry with organisation id 0 counts as absent, so it is neither updated nor flagged, and
  // for an active account a new organisation is created only when the index is complete.
  if (it == index.end() || it->second.ID == 0) return nullptr;
  return &it->second;
}

// Accounts are handled in the map's order, and the first failed write ends the loop, leaving later
// accounts untouched this run.
Error syncActive(const AccountsByID& active, bool indexComplete, std::string_view lightningBaseURL,
                 OrganizationsByAccountID& index) {
  for (const auto& [id, account] : active) {
    const rmmapi::CustomFields fields = accountCustomFields(account, lightningBaseURL);
    if (const auto* existing = existingOrganization(index, account.ID)) {
      if (Error error = updateOrganization(account, *existing, fields)) return error;
      continue;
    }
    // The missing organisation may be one whose custom fields could not be read.
    if (!indexComplete) {
      log::Warn("Ninja organization creation skipped, organization index incomplete",
                {{"organization", account.Name}});
      continue;
    }
    if (Error error = createOrganization(account, fields, index)) return error;
  }
  return {};
}

// An account listed as both dead and active is treated as active and left alone; a dead account
// with no usable organisation is skipped without a log line.
Error flagDeadAccounts(const AccountsByID& dead, const AccountsByID& active,
                       const OrganizationsByAccountID& index) {
  for (const auto& [id, account] : dead) {
    if (active.contains(account.ID)) continue;
    const auto* organization = existingOrganization(index, account.ID);
    if (organization == nullptr) continue;
    if (Error error = flagDead(account, organization->ID)) return error;
  }
  return {};
}

}  // namespace

// Example: base "BASE" and account id "ID" give the link "BASE/lightning/r/Account/ID/view"; the
// id itself goes in "salesforce", the field getNinjaOrganizations reads back to build the index.
rmmapi::CustomFields accountCustomFields(const Account& account,
                                         std::string_view lightningBaseURL) {
  rmmapi::CustomFields fields = rmmapi::CustomFields::Empty();
  fields.Set("salesforce", account.ID);
  fields.Set("lienSalesforce",
             fmt::format("{}/lightning/r/Account/{}/view", lightningBaseURL, account.ID));
  fields.Set("appelClientNecessaire", account.AppelClientNecessaire);
  fields.Set("contratCloudComputing", account.ContratCloudComputing);
  fields.Set("contratInfogerance", account.ContratInfogerance);
  fields.Set("contratCybersecurite", account.ContratCybersecurite);
  fields.Set("contratTelecom", account.ContratTelecom);
  return fields;
}

platform::Result<OrganizationsByAccountID> accountsync(std::string_view lightningBaseURL) {
  const platform::Stopwatch watch;
  log::Info("Salesforce to NinjaRMM sync started",
            {{"at", platform::DateTimeText(platform::Instant::Now())}});
  // With no setting and no session instance URL, pageBase is empty and the links start with
  // "/lightning".
  const std::string pageBase =
      lightningBaseURL.empty() ? salesforce::InstanceURL() : std::string(lightningBaseURL);

  Fetched fetched = fetchAll();
  // A reference into `fetched`, so organisations created by syncActive land in the map that is
  // returned.
  OrganizationsByAccountID& index = fetched.organizations.index;
  // Without the listing every account would look new and get a duplicate organisation.
  if (const Error& listing = fetched.organizations.listingError) {
    return {std::move(index),
            platform::Wrapf(listing, "impossible de récupérer les organisations NinjaRMM, {}",
                            listing)};
  }
  if (Error error =
          syncActive(fetched.active, !fetched.organizations.incomplete, pageBase, index)) {
    // The index goes back with the error, holding whatever was created before the failure.
    return {std::move(index), error};
  }
  // Flagging runs after creation, against the index that now also holds the new organisations.
  if (Error error = flagDeadAccounts(fetched.dead, fetched.active, index)) {
    return {std::move(index), error};
  }

  log::Info(
      "Salesforce -> NinjaRMM sync done",
      {{"took", platform::DurationText(watch.Elapsed())},
       {"report", fmt::format("{} organizations created\n{} updated\n{} deleted",
                              createdOrganizations, updatedOrganizations, deletedOrganizations)}});
  return {std::move(index), {}};
}

}  // namespace syncer
