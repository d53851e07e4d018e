/*
 * Reads Salesforce accounts through the session's client and turns each record into an Account
 * keyed by its ID. readAccounts runs one query, then follows NextRecordsURL page by page until
 * Done, merging every page into one map with parseAll. On a failure it returns the accounts
 * gathered so far together with the wrapped error. parseAccount reads each field loosely through
 * valueOf, so an odd record yields defaults instead of failing.
 */
#include "salesforce/accounts.h"

#include <string>
#include <string_view>
#include <variant>

#include "platform/log.h"
#include "salesforce/address.h"
#include "salesforce/session.h"
#include "utils/bool.h"

namespace salesforce {

namespace {

using platform::Error;
using platform::json::Value;

constexpr std::string_view kActiveAccounts =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type = 'Client' AND (Contrat_Infogerance_actif__c = true OR "
    "Contrat_Cloud_Computing_actif__c = true OR Contrat_Cybersecurite_actif__c = true)";

// This WHERE clause is the De Morgan negation of the active one, over the same columns, so
// parseAccount decodes both result sets alike.
constexpr std::string_view kDeadAccounts =
    "SELECT Name, Id, BillingAddress, Contrat_Infogerance_actif__c, "
    "Contrat_Cloud_Computing_actif__c, Contrat_Cybersecurite_actif__c, "
    "Contrat_Internet_et_Telecom_actif__c, Supervision_Appel_client_n_cessaire__c, Type FROM "
    "Account WHERE Type != 'Client' OR (Contrat_Infogerance_actif__c = false AND "
    "Contrat_Cloud_Computing_actif__c = false AND Contrat_Cybersecurite_actif__c = false)";

// The loosely typed value under `name`; null when absent or not a plain value.
Value valueOf(const crmkit::SObject& record, std::string_view name) {
  // InterfaceField yields either nothing or a variant. Only its plain JSON alternative is kept;
  // any other alternative reads as null.
  const std::optional<crmkit::FieldValue> field = record.InterfaceField(name);
  if (!field) return nullptr;
  const Value* value = std::get_if<Value>(&*field);
  return value == nullptr ? Value(nullptr) : *value;
}

platform::Result<crmkit::QueryResult> query(std::string_view text) {
  const std::shared_ptr<crmkit::Client>& client = sfClient();
  // Without an open session, no query is sent and the authentication failure is returned.
  if (!client) return {{}, crmkit::ErrAuthenticationFailure};
  return client->Query(text);
}

platform::Result<AccountsByID> readAccounts(std::string_view statement, bool logFailure) {
  AccountsByID accounts;
  auto [page, error] = query(statement);
  if (error) {
    if (logFailure) {
      platform::log::Error("Failed querying Salesforce", {{"query", statement}, {"error", error}});
    }
    return {std::move(accounts),
            platform::Wrapf(error, "impossible de récupérer les comptes avec la requete {}, {}",
                            statement, error)};
  }
  parseAll(accounts, page.Records);
  while (!page.Done) {
    // The locator of the next page is itself passed to query as the statement text.
    const std::string locator = page.NextRecordsURL;
    auto [next, nextError] = query(locator);
    if (nextError) {
      return {std::move(accounts),
              platform::Wrapf(nextError, "impossible de passer à la page suivante ({}) {}", locator,
                              nextError)};
    }
    // Replacing page updates Done and NextRecordsURL, which end or continue the loop.
    page = std::move(next);
    parseAll(accounts, page.Records);
  }
  return {std::move(accounts), {}};
}

}  // namespace

platform::Result<AccountsByID> GetActiveAccounts() {
  return readAccounts(kActiveAccounts, true);
}

platform::Result<AccountsByID> GetDeadAccounts() {
  return readAccounts(kDeadAccounts, false);
}

void parseAll(AccountsByID& accounts, const std::vector<crmkit::SObject>& records) {
  for (const crmkit::SObject& record : records) {
    Account account = parseAccount(record);
    // The key is a separate copy so that it does not refer into account, which insert_or_assign
    // moves from.
    std::string id = account.ID;
    accounts.insert_or_assign(std::move(id), std::move(account));
  }
}

Account parseAccount(const crmkit::SObject& record) {
  Account account;
  account.ID = record.StringField("Id");
  account.Name = record.StringField("Name");
  // The compound address arrives as a JSON object, and parseAddress flattens it to one line.
  account.Address = parseAddress(valueOf(record, "BillingAddress"));
  account.ContratInfogerance = utils::Bool(valueOf(record, "Contrat_Infogerance_actif__c"));
  account.ContratCloudComputing = utils::Bool(valueOf(record, "Contrat_Cloud_Computing_actif__c"));
  account.ContratCybersecurite = utils::Bool(valueOf(record, "Contrat_Cybersecurite_actif__c"));
  account.ContratTelecom = utils::Bool(valueOf(record, "Contrat_Internet_et_Telecom_actif__c"));
  account.AppelClientNecessaire =
      utils::Bool(valueOf(record, "Supervision_Appel_client_n_cessaire__c"));
  return account;
}

}  // namespace salesforce
