// The two account reads of the account pass, and the decoding of account records.
#pragma once

#include <vector>

#include "crmkit/sobject.h"
#include "platform/error.h"
#include "salesforce/account.h"

namespace salesforce {

// Accounts of type "Client" with an active managed-services, cloud-computing or cyber-security
// contract, all pages read. A failed first query is also logged ("Failed querying Salesforce").
// With an error the map holds the accounts of the pages read before the failure.
platform::Result<AccountsByID> GetActiveAccounts();

// Every other account: the logical negation of the active ones. Logs nothing.
platform::Result<AccountsByID> GetDeadAccounts();

// Adds the records of one page under their ID; a later record replaces an earlier one.
void parseAll(AccountsByID& accounts, const std::vector<crmkit::SObject>& records);

// The account a record describes. Never fails: missing, null or mistyped fields give "" and
// false.
Account parseAccount(const crmkit::SObject& record);

}  // namespace salesforce
