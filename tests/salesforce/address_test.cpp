/*
 * Checks parseAddress against a table of JSON values, each paired with the exact text it must
 * yield. The expected strings fix which separator each present part brings, including the leading
 * space left when the street is absent. Parts are written untrimmed, numbers in shortest form and
 * booleans as words. Empty, null and unlisted members are skipped, and any input that is not an
 * object gives an empty text.
 */
#include "salesforce/address.h"

#include <gtest/gtest.h>

#include <string>

namespace salesforce {
namespace {

using platform::json::Value;

// One row of the table: a label for failure messages, the address value given to parseAddress, and
// the text it must return.
struct Case {
  std::string name;
  Value address;
  std::string expected;
};

TEST(ParseAddress, JoinsThePresentPartsWithTheirSeparators) {
  const Case cases[] = {
      {"complete",
       {{"street", "12 rue des Lilas"},
        {"postalCode", "69003"},
        {"city", "Lyon"},
        {"state", "Rhône"},
        {"country", "France"}},
       "12 rue des Lilas, 69003 Lyon, Rhône France"},
      {"street and country", {{"street", "1 Main St"}, {"country", "FR"}}, "1 Main St, FR"},
      {"postal code and city only", {{"postalCode", "75001"}, {"city", "Paris"}}, " 75001 Paris"},
      {"no street, then country", {{"city", "Paris"}, {"country", "FR"}}, " Paris, FR"},
      {"empty street counts as missing", {{"street", ""}, {"city", "Lyon"}}, " Lyon"},
      {"null parts count as missing",
       {{"street", nullptr}, {"city", "Lyon"}, {"state", nullptr}},
       " Lyon"},
      {"street, postal code and state",
       {{"street", "1 Main St"}, {"postalCode", "10001"}, {"state", "NY"}},
       "1 Main St, 10001, NY"},
      {"street alone", {{"street", "1 Main St"}}, "1 Main St"},
      {"multi-line street kept as is",
       {{"street", "Bât. B\n2e étage "}, {"city", " Lyon"}},
       "Bât. B\n2e étage ,  Lyon"},
      {"other members ignored", {{"latitude", 45.75}, {"geocodeAccuracy", "Address"}}, ""},
      {"empty object", Value::object(), ""},
      {"number parts in their shortest form",
       {{"street", "Rue"}, {"postalCode", 69003.0}, {"city", 0.5}},
       "Rue, 69003 0.5"},
      {"boolean part", {{"country", true}}, " true"},
      {"false counts as present", {{"street", false}}, "false"},
      {"null", nullptr, ""},
      {"plain text", "12 rue des Lilas", ""},
      {"number", 42.0, ""},
      {"list", Value::array({"12 rue des Lilas"}), ""},
  };
  // Every case is checked even after a failure, and each mismatch is reported with the case name.
  for (const Case& c : cases) EXPECT_EQ(parseAddress(c.address), c.expected) << c.name;
}

}  // namespace
}  // namespace salesforce
