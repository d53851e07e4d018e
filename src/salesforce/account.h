// One Salesforce account as the sync sees it.
#pragma once

#include <string>
#include <unordered_map>

namespace salesforce {

struct Account {
  std::string ID;  // Salesforce record Id; also the key in AccountsByID
  std::string Name;
  std::string Address;  // billing address on one line (parseAddress); may be empty
  bool ContratInfogerance = false;
  bool ContratCloudComputing = false;
  bool ContratCybersecurite = false;
  bool ContratTelecom = false;
  bool AppelClientNecessaire = false;

  friend bool operator==(const Account&, const Account&) = default;
};

// Accounts by their ID.
using AccountsByID = std::unordered_map<std::string, Account>;

}  // namespace salesforce
