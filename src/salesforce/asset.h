// One NinjaRMM device in the form upserted into the Salesforce object Asset_RMM__c.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/time.h"

namespace salesforce {

struct Asset {
  int64_t ID = 0;         // NinjaRMM device id: the external id ExternalID__c
  std::string AccountID;  // owning account; may be empty
  std::string Name;
  std::string Domain;
  platform::Instant LastReport;  // last contact, in the zone it was read in
  std::string Model;
  std::string OSCategory;  // NinjaRMM device class
  std::string OSName;
  std::string Serial;
  std::string Vendor;
  std::string Emplacement;  // name of the device's location
  bool Hyperviseur = false;
  bool MachineVirtuelle = false;
  bool RedemarrageNecessaire = false;  // carried, never sent: no Salesforce field receives it

  friend bool operator==(const Asset&, const Asset&) = default;
};

// The record form of error texts: "{ID:512 AccountID:001... Name:PC-1 ... RedemarrageNecessaire:
// false}", every field in declaration order, LastReport in the time text form
// ("2023-11-14 22:13:20 +0000 UTC").
std::string AssetText(const Asset& asset);

// Upserts `asset` into Asset_RMM__c keyed by ExternalID__c through the session Init opened.
// An empty AccountID is sent as the fallback account; LastReport__c travels in RFC 3339 to the
// second in the instant's own zone. On failure the error is "impossible de créer l'asset %+v"
// without cause: the reason is on the line the client logged itself.
[[nodiscard]] platform::Error Push(Asset asset);

}  // namespace salesforce
