// Upsert by external id, and the body it sends.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "crmkit/force.h"
#include "crmkit/sobject.h"
#include "platform/log.h"

namespace crmkit {
namespace {

// These keys carry the record's own state; makeCopy leaves them out of every request body.
constexpr std::array<std::string_view, 4> kBookkeeping = {"__client__", "attributes", "Id",
                                                          "ExternalIDField"};

// System fields Salesforce refuses on write.
constexpr std::array<std::string_view, 15> kReadOnlyFields = {
    "LastModifiedDate", "LastReferencedDate", "IsClosed",      "ContactPhone", "CreatedById",
    "CaseNumber",       "ContactFax",         "ContactMobile", "IsDeleted",    "LastViewedDate",
    "SystemModstamp",   "CreatedDate",        "ContactEmail",  "ClosedDate",   "LastModifiedById"};

// Success starts as false, so it holds true only after a decoded "success" member has set it.
struct upsertAnswer {
  std::string ID;
  bool Success = false;
  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"id", &upsertAnswer::ID}, Field{"success", &upsertAnswer::Success}};
  }
};

// The client alternative has no JSON form. Because makeCopy drops "__client__", this error is
// reached only when a client is stored under some other name, and it aborts the whole body.
platform::Error appendField(const FieldValue& value, std::string& out) {
  if (const auto* json = std::get_if<platform::json::Value>(&value)) {
    return platform::json::EncodeTo(*json, out);
  }
  if (const auto* attributes = std::get_if<SObjectAttributes>(&value)) {
    return platform::json::EncodeTo(*attributes, out);
  }
  return platform::Error::New("json: a client reference cannot be encoded");
}

// The JSON object of `body`, members in ascending byte order of their names.
platform::Result<std::string> encodeBody(const FieldMap& body) {
  // FieldMap iterates in ascending byte order, so the same fields always give the same text:
  // {"B":1,"A":"x"} is written as {"A":"x","B":1}.
  std::string out = "{";
  for (const auto& [name, value] : body) {
    // out holds only "{" until the first member has been written, so each later member gets a
    // comma in front of it.
    if (out.size() > 1) out += ',';
    platform::json::AppendString(out, name);
    out += ':';
    if (auto err = appendField(value, out)) return {{}, err};
  }
  out += '}';
  return {std::move(out), {}};
}

void diagnose(std::string_view message) {
  platform::log::Basic({"[crmkit]", message});
}

void diagnose(std::string_view message, const platform::Error& err) {
  platform::log::Basic({"[crmkit]", message, err.text()});
}

}  // namespace

FieldMap SObject::makeCopy() const {
  // The external-id field's name is read once. Its value goes into the URL path, not the body.
  const std::string externalIDField = ExternalIDFieldName();
  FieldMap copy;
  // Example: with Id, Name, Code__c, CreatedDate, and "ExternalIDField" set to "Code__c", the body
  // keeps only Name.
  for (const auto& [name, value] : fields_) {
    const bool bookkeeping =
        std::find(kBookkeeping.begin(), kBookkeeping.end(), name) != kBookkeeping.end();
    if (!bookkeeping && name != externalIDField) copy.emplace(name, value);
  }
  // Read-only fields are erased after copying, so they are dropped whatever name sets or order
  // produced them.
  for (const std::string_view name : kReadOnlyFields) copy.erase(std::string(name));
  return copy;
}

platform::Error SObject::setIDFromResponseData(std::string_view answer) {
  upsertAnswer decoded;
  if (auto err = platform::json::Decode(answer, decoded)) {
    return platform::Errorf("failed to process response data, {}", err);
  }
  // A successful answer without an id counts as unsuccessful, and "Id" keeps its earlier value.
  if (!decoded.Success || decoded.ID.empty()) {
    return platform::Error::New("request was unsuccessful");
  }
  setID(std::move(decoded.ID));
  return {};
}

SObject* SObject::Upsert() {
  const std::shared_ptr<Client> owner = client();
  // Each of the four must be non-empty before anything is encoded or sent; one log line covers
  // every case.
  if (Type().empty() || owner == nullptr || ExternalIDFieldName().empty() || ExternalID().empty()) {
    diagnose("required fields are missing");
    return nullptr;
  }
  auto [body, encodeErr] = encodeBody(makeCopy());
  if (encodeErr) {
    diagnose("failed to convert sobject to json,", encodeErr);
    return nullptr;
  }
  // For Type "Account", external-id field "Code__c" and id "A-1" the path is
  // "sobjects/Account/Code__c/A-1", prefixed with "tooling/" on the tooling API. The parts are
  // inserted without escaping.
  const std::string path =
      fmt::format("{}{}/{}/{}", owner->useToolingAPI() ? "tooling/sobjects/" : "sobjects/", Type(),
                  ExternalIDFieldName(), ExternalID());
  auto [answer, requestErr] = owner->httpRequest("PATCH", owner->makeURL(path), std::move(body));
  if (requestErr) {
    diagnose("failed to process http request,", requestErr);
    return nullptr;
  }
  // An empty answer returns success without touching "Id".
  if (answer.empty()) return this;
  if (auto err = setIDFromResponseData(answer)) {
    diagnose("failed to parse response,", err);
    return nullptr;
  }
  return this;
}

}  // namespace crmkit
