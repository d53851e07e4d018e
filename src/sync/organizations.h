// The organisation index the account pass builds and the device pass walks.
#pragma once

#include <string>
#include <unordered_map>

#include "rmmapi/records.h"

namespace syncer {

// NinjaRMM organisations by the Salesforce account id held in their custom field "salesforce".
using OrganizationsByAccountID = std::unordered_map<std::string, rmmapi::OrganizationDetailed>;

}  // namespace syncer
