// Building an asset's upsert body: the record as the asset push fills it, the copy the client
// sends, and its JSON text with members in byte order.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "crmkit/sobject.h"
#include "platform/json.h"
#include "platform/time.h"

namespace {

using platform::json::Value;

crmkit::SObject AssetRecord() {
  crmkit::SObject record;
  record.setType("Asset_RMM__c");
  const auto lastReport = platform::Instant::FromUnix(1733000000, 250000000);
  record.Set("ExternalIDField", Value("ExternalID__c"))
      .Set("ExternalID__c", Value("5001"))
      .Set("Compte__c", Value("0015gmSUfOoD6V1AWK"))
      .Set("Name", Value("LIB-PC-001"))
      .Set("Domain__c", Value("lib.local"))
      .Set("LastReport__c", Value(platform::Rfc3339Text(lastReport)))
      .Set("Model__c", Value("OptiPlex 7090"))
      .Set("OSCategory__c", Value("WINDOWS_WORKSTATION"))
      .Set("OSName__c", Value("Windows 11 Professionnel"))
      .Set("Serial__c", Value("7XK2J93QLM"))
      .Set("Vendor__c", Value("Dell Inc."))
      .Set("Emplacement__c", Value("Principal"))
      .Set("Hyperviseur__c", Value(false))
      .Set("Machine_Virtuelle__c", Value(false));
  return record;
}

// The body as the client writes it: one JSON object, members in the copy's order.
platform::Error EncodeBody(const crmkit::FieldMap& body, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [name, field] : body) {
    if (!first) out += ',';
    first = false;
    platform::json::AppendString(out, name);
    out += ':';
    const auto* value = std::get_if<Value>(&field);
    if (value == nullptr) return platform::Error::New("unexpected field kind");
    if (auto err = platform::json::EncodeTo(*value, out)) return err;
  }
  out += '}';
  return {};
}

void EncodeAssetBody(benchmark::State& state) {
  for (auto _ : state) {
    const crmkit::SObject record = AssetRecord();
    std::string body;
    if (auto err = EncodeBody(record.makeCopy(), body)) {
      state.SkipWithError(err.text().c_str());
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(EncodeAssetBody);

}  // namespace
