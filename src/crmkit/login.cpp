// Password login over the SOAP partner endpoint.
#include <fmt/format.h>

#include <utility>

#include "crmkit/force.h"
#include "crmkit/loginAnswer.h"

namespace crmkit {
namespace {

// Replaces each of & ' < > " by its entity in one pass.
std::string xmlEscape(std::string_view text) {
  // Reserving the input size covers text with no special characters; each replaced character grows
  // the output, so "a<b" becomes "a&lt;b", six bytes from three.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Every text is escaped: an unescaped "&" or "<" in a user name would break the envelope or
// change its structure.
std::string loginEnvelope(std::string_view clientID, std::string_view userName,
                          std::string_view password, std::string_view securityToken) {
  // The password and the security token fill one element back to back: password "secret" with
  // token "TOK" is sent as "secretTOK", and an empty token sends the password alone.
  return fmt::format(
      R"(<?xml version="1.0" encoding="utf-8"?>
<env:Envelope xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:env="http://schemas.xmlsoap.org/soap/envelope/" xmlns:urn="urn:partner.soap.sforce.com">
  <env:Header>
    <urn:CallOptions>
      <urn:client>{}</urn:client>
      <urn:defaultNamespace>sf</urn:defaultNamespace>
    </urn:CallOptions>
  </env:Header>
  <env:Body>
    <n1:login xmlns:n1="urn:partner.soap.sforce.com">
      <n1:username>{}</n1:username>
      <n1:password>{}{}</n1:password>
    </n1:login>
  </env:Body>
</env:Envelope>)",
      xmlEscape(clientID), xmlEscape(userName), xmlEscape(password), xmlEscape(securityToken));
}

// A failure raised while the request was being built is reported as a creation error; every other
// failure, including one without an http::Failure, counts as a submission error.
platform::Error transportError(const platform::Error& err) {
  const auto* failure = err.As<platform::http::Failure>();
  if (failure != nullptr && failure->stage == platform::http::Stage::kBuild) {
    return platform::Errorf("error occurred creating request: {}", err);
  }
  return platform::Errorf("error occurred submitting request: {}", err);
}

}  // namespace

platform::Error Client::LoginPassword(std::string_view userName, std::string_view password,
                                      std::string_view securityToken) {
  // The URL is baseURL_ followed by "/services/Soap/u/" and apiVersion_, so the version chooses
  // the partner API release that answers.
  const platform::http::Request request{
      "POST",
      fmt::format("{}/services/Soap/u/{}", baseURL_, apiVersion_),
      {{"Content-Type", "text/xml"}, {"charset", "UTF-8"}, {"SOAPAction", "login"}},
      loginEnvelope(clientID_, userName, password, securityToken)};
  auto [response, err] = httpClient_->Do(request);
  // A failure in the receive stage with a nonzero status means the status line arrived but the
  // body could not be read. Such an answer is still judged by its status first: a non-200 goes to
  // ParseSalesforceError, and a 200 with a broken body becomes a read error below.
  const auto* failure = err ? err.As<platform::http::Failure>() : nullptr;
  const bool answered = failure != nullptr && failure->stage == platform::http::Stage::kReceive &&
                        response.status != 0;
  if (err && !answered) return transportError(err);
  if (response.status != 200) return ParseSalesforceError(response.status, response.body);
  if (err) return platform::Errorf("error occurred reading response data: {}", err);

  auto [answer, parseErr] = decodeLoginAnswer(response.body);
  if (parseErr) return platform::Errorf("error occurred parsing login response: {}", parseErr);
  // Session state changes only after a successful decode; every earlier return leaves sessionID_,
  // instanceURL_ and user_ as they were.
  sessionID_ = std::move(answer.SessionID);
  instanceURL_ = parseHost(answer.ServerURL);
  user_ = {std::move(answer.UserID), std::move(answer.UserName), std::move(answer.UserFullName),
           std::move(answer.UserEmail)};
  return {};
}

}  // namespace crmkit
