// The one-line form of a Salesforce compound address.
#pragma once

#include <string>

#include "platform/json_value.h"

namespace salesforce {

// "street, postalCode city, state country", built from the parts that are present: held and
// neither null nor "". A street alone gives just the street; without a street the text starts
// with a blank and has no comma before the postal code. Anything but an object gives "".
// Texts are used as they are (a street keeps its line feeds); a present part that is not a text
// is written in its default text form: a number in its shortest round-trip form (75001, 0.5),
// a boolean as true or false, a list or object as its compact JSON text.
std::string parseAddress(const platform::json::Value& value);

}  // namespace salesforce
