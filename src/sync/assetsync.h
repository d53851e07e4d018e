// The device-to-asset pass: approved NinjaRMM devices become Salesforce assets.
#pragma once

#include "platform/error.h"
#include "sync/organizations.h"

namespace syncer {

// For every organisation of `index`, turns its approved devices into assets of the account
// under whose id it is indexed, enriched from the hardware and operating-system queries, and
// upserts them in listing order. Listing and query failures are logged and skip what they
// concern; the first failed upsert ends the pass with its error.
[[nodiscard]] platform::Error assetsync(const OrganizationsByAccountID& index);

}  // namespace syncer
