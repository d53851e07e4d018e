// The account-to-organisation pass: NinjaRMM organisations mirror the Salesforce accounts.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "rmmapi/custom_fields.h"
#include "salesforce/account.h"
#include "sync/organizations.h"

namespace syncer {

// Reads the active and dead accounts and the organisation index concurrently, then updates or
// creates (from template 6) an organisation for every active account and flags the
// organisation of every dead one for deletion. Returns the index, including the organisations
// created here, with their first location replaced by "Principal" under id 0.
//
// `lightningBaseURL` is the base of the accounts' Salesforce pages; empty means the Salesforce
// session's instance URL. Stops at the first failed write, or before any write when the
// organisations could not be listed. When some organisation's custom fields could not be read
// the index may lack an organisation, so no organisation is created in that run.
platform::Result<OrganizationsByAccountID> accountsync(std::string_view lightningBaseURL);

// The seven custom fields that mirror `account` on its organisation.
rmmapi::CustomFields accountCustomFields(const salesforce::Account& account,
                                         std::string_view lightningBaseURL);

}  // namespace syncer
