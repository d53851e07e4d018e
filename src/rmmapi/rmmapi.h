// The NinjaRMM client: token login, the records, and the operations the sync passes use.
#pragma once

#include "rmmapi/custom_fields.h"  // IWYU pragma: export
#include "rmmapi/devices.h"        // IWYU pragma: export
#include "rmmapi/locations.h"      // IWYU pragma: export
#include "rmmapi/login.h"          // IWYU pragma: export
#include "rmmapi/organizations.h"  // IWYU pragma: export
#include "rmmapi/queries.h"        // IWYU pragma: export
#include "rmmapi/records.h"        // IWYU pragma: export
#include "rmmapi/time.h"           // IWYU pragma: export
#include "rmmapi/vars.h"           // IWYU pragma: export
