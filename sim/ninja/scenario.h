// The "ninja" section of a scenario: the simulated service's seed state (format in
// sim/README.md), and its dump in the same form.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "sim/ninja/model.h"

namespace sim::ninja {

// Reads document["ninja"]; other top-level members are ignored. Errors name the faulty member,
// e.g. "ninja.devices[3].organizationId: no organization 99".
platform::Result<State> LoadState(const nlohmann::json& document);

// The organisations, devices and custom-field types in the scenario form, so that a dump can
// seed another run. Clients are left out: they hold secrets.
nlohmann::json DumpState(const State& state);

// The scenario names of the custom-field types ("TEXT", "CHECKBOX", ...).
const char* FieldTypeName(FieldType type);

}  // namespace sim::ninja
