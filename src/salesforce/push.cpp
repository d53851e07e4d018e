/*
 * Builds one Salesforce asset record from an Asset and upserts it on the session client, keyed by
 * the device id in the external-id field. Each field goes as text except the hypervisor and
 * virtual-machine flags, which go as booleans.
 */
#include <fmt/format.h>

#include "crmkit/force.h"
#include "platform/time.h"
#include "salesforce/asset.h"
#include "salesforce/session.h"

namespace salesforce {

namespace {

using platform::json::Value;

constexpr std::string_view kAssetObject = "Asset_RMM__c";
constexpr std::string_view kExternalIDField = "ExternalID__c";
// Receives the assets of devices whose organisation is linked to no account.
constexpr std::string_view kFallbackAccountID = "0012p00002MLt0VAAT";

// Gives an empty record when Init has not yet made a client.
crmkit::SObject newRecord() {
  const std::shared_ptr<crmkit::Client>& client = sfClient();
  if (!client) return crmkit::SObject();  // Upsert then refuses it for want of a client
  return client->SObject(std::string(kAssetObject));
}

Value text(std::string_view value) {
  return Value(std::string(value));
}

}  // namespace

platform::Error Push(Asset asset) {
  crmkit::SObject record = newRecord();
  // The device id is written in decimal, so the same device maps to the same external id and
  // repeated pushes land on one record; an asset with no account id goes to the fallback account.
  record.Set("ExternalIDField", text(kExternalIDField))
      .Set(std::string(kExternalIDField), text(fmt::format("{}", asset.ID)))
      .Set("Compte__c", text(asset.AccountID.empty() ? kFallbackAccountID : asset.AccountID))
      .Set("Name", text(asset.Name))
      .Set("Domain__c", text(asset.Domain))
      .Set("LastReport__c", text(platform::Rfc3339Text(asset.LastReport)))
      .Set("Model__c", text(asset.Model))
      .Set("OSCategory__c", text(asset.OSCategory))
      .Set("OSName__c", text(asset.OSName))
      .Set("Serial__c", text(asset.Serial))
      .Set("Vendor__c", text(asset.Vendor))
      .Set("Emplacement__c", text(asset.Emplacement))
      .Set("Hyperviseur__c", Value(asset.Hyperviseur))
      .Set("Machine_Virtuelle__c", Value(asset.MachineVirtuelle));
  if (record.Upsert() == nullptr) {
    return platform::Errorf("impossible de créer l'asset {}", AssetText(asset));
  }
  return {};
}

}  // namespace salesforce
