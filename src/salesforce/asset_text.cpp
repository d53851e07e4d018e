/*
 * Renders an Asset as a one-line record text, field by field, for error messages.
 */
#include "platform/textform.h"
#include "salesforce/asset.h"

namespace salesforce {

std::string AssetText(const Asset& asset) {
  // Names and order mirror the Asset declaration, so a field added there appears in error texts
  // only once it is added here too.
  return platform::RecordText()
      .Add("ID", asset.ID)
      .Add("AccountID", asset.AccountID)
      .Add("Name", asset.Name)
      .Add("Domain", asset.Domain)
      .Add("LastReport", asset.LastReport)
      .Add("Model", asset.Model)
      .Add("OSCategory", asset.OSCategory)
      .Add("OSName", asset.OSName)
      .Add("Serial", asset.Serial)
      .Add("Vendor", asset.Vendor)
      .Add("Emplacement", asset.Emplacement)
      .Add("Hyperviseur", asset.Hyperviseur)
      .Add("MachineVirtuelle", asset.MachineVirtuelle)
      .Add("RedemarrageNecessaire", asset.RedemarrageNecessaire)
      .str();
}

}  // namespace salesforce
