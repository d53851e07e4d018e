/*
 * Parses a SOAP login request into a LoginCall and writes the two kinds of reply as one-line XML
 * strings: a loginResponse envelope built from a LoginResult, or a Fault envelope built from a
 * SoapFault. Elements are matched by local name only, so any namespace prefix is accepted. A
 * request that cannot be read comes back as an error carrying a client SoapFault payload, which a
 * caller can hand to FaultEnvelope. Text placed inside generated elements goes through XmlEscape
 * via Element, while namespace declarations and nil elements are written literally.
 */
#include "sim/salesforce/login.h"

#include <fmt/format.h>

#include <pugixml.hpp>
#include <utility>

#include "sim/salesforce/ids.h"
#include "sim/salesforce/text.h"

namespace sim::salesforce {
namespace {

constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kInvalidLogin =
    "Invalid username, password, security token; or user locked out.";

// Drops a namespace prefix: "soapenv:Envelope" gives "Envelope", and a name without a colon is
// returned whole.
std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns the first element child with that local name, or an empty node. A null parent has no
// children and also gives an empty node, so lookups can be chained without checks.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child) == local) return child;
  }
  return {};
}

// Picks the operation inside Body whatever its name, skipping text and comment nodes.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

// The error text and the fault's faultstring come from the same message, so both report the same
// words.
platform::Error Fault(std::string message) {
  SoapFault fault = ClientFault(message);
  return platform::Error::WithPayload(std::move(message), std::move(fault));
}

// An element with `text`, escaped.
std::string Element(std::string_view name, std::string_view text) {
  return fmt::format("<{0}>{1}</{0}>", name, XmlEscape(text));
}

// Fills the userInfo block with values from the LoginResult, mixed with locale, currency and
// display values that are fixed for every login.
std::string UserInfo(const LoginResult& r) {
  std::string info;
  info += Element("accessibilityMode", "false");
  info += Element("chatterExternal", "false");
  info += Element("currencySymbol", "€");
  info += Element("orgAttachmentFileSizeLimit", "5242880");
  info += Element("orgDefaultCurrencyIsoCode", "EUR");
  info += Element("orgDefaultCurrencyLocale", "fr_FR");
  info += Element("orgDisallowHtmlAttachments", "false");
  info += Element("orgHasPersonAccounts", "false");
  info += Element("organizationId", r.org_id);
  info += Element("organizationMultiCurrency", "false");
  info += Element("organizationName", r.org_name);
  const std::string profile = "00e5g000000SimP";
  // The profile Id is sent in 18-character form: CaseSafeSuffix is appended to the 15-character
  // base.
  info += Element("profileId", profile + CaseSafeSuffix(profile));
  // Nil elements are written literally because Element would produce an empty text element
  // instead. The xsi prefix is declared on the enclosing envelope.
  info += R"(<roleId xsi:nil="true"/>)";
  info += Element("sessionSecondsValid", std::to_string(r.session_seconds_valid));
  info += R"(<userDefaultCurrencyIsoCode xsi:nil="true"/>)";
  info += Element("userEmail", r.user_email);
  info += Element("userFullName", r.user_full_name);
  info += Element("userId", r.user_id);
  info += Element("userLanguage", "fr");
  info += Element("userLocale", "fr_FR");
  info += Element("userName", r.user_name);
  info += Element("userTimeZone", "Europe/Paris");
  info += Element("userType", "Standard");
  info += Element("userUiSkin", "Theme3");
  return info;
}

}  // namespace

platform::Result<LoginCall> ReadLoginCall(std::string_view body) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size());
  if (!parsed) {
    return {{},
            Fault(fmt::format("Unable to parse the request: {} at byte {}", parsed.description(),
                              parsed.offset))};
  }
  const pugi::xml_node root = document.document_element();
  if (LocalName(root) != "Envelope") {
    return {{}, Fault(fmt::format("Expected a SOAP Envelope, found element '{}'", root.name()))};
  }
  // If Body is absent, Child returns an empty node and so does FirstElement. The empty local name
  // then fails the "login" check below.
  const pugi::xml_node operation = FirstElement(Child(root, "Body"));
  if (LocalName(operation) != "login") {
    // Doubled braces are fmt's escape for literal braces, so the message shows
    // "{urn:partner.soap.sforce.com}" followed by the operation name.
    return {{},
            Fault(fmt::format("No operation available for request {{urn:partner.soap."
                              "sforce.com}}{}",
                              LocalName(operation)))};
  }
  const pugi::xml_node username = Child(operation, "username");
  const pugi::xml_node password = Child(operation, "password");
  // Only presence is checked. An empty username or password element is accepted and reads as an
  // empty string.
  if (!username || !password) {
    return {{},
            Fault("Element {urn:partner.soap.sforce.com}login requires username and "
                  "password")};
  }
  // Header, CallOptions and client are all optional. A missing step yields an empty node whose
  // text reads as "", which leaves client_id empty.
  const pugi::xml_node options = Child(Child(root, "Header"), "CallOptions");
  return {{username.text().get(), password.text().get(), Child(options, "client").text().get()},
          {}};
}

// The same sentence appears twice: in faultstring after "INVALID_LOGIN: ", and bare in the
// LoginFault detail.
SoapFault InvalidLogin() {
  return {"sf:INVALID_LOGIN", fmt::format("INVALID_LOGIN: {}", kInvalidLogin), "INVALID_LOGIN",
          std::string(kInvalidLogin)};
}

SoapFault ClientFault(std::string message) {
  return {"soapenv:Client", std::move(message), {}, {}};
}

std::string FaultEnvelope(const SoapFault& fault) {
  std::string detail;
  // The detail block is written only when exception_code is set. Faults from ClientFault leave it
  // empty, so they carry only faultcode and faultstring.
  if (!fault.exception_code.empty()) {
    detail = fmt::format(
        R"(<detail><sf:LoginFault xsi:type="sf:LoginFault">{}{}</sf:LoginFault></detail>)",
        Element("sf:exceptionCode", fault.exception_code),
        Element("sf:exceptionMessage", fault.exception_message));
  }
  return fmt::format(
      R"({}<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
      R"(xmlns:sf="urn:fault.partner.soap.sforce.com" )"
      R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body><soapenv:Fault>)"
      R"({}{}{}</soapenv:Fault></soapenv:Body></soapenv:Envelope>)",
      kXmlDeclaration, Element("faultcode", fault.code), Element("faultstring", fault.message),
      detail);
}

std::string LoginEnvelope(const LoginResult& r) {
  // Both server URLs use the first 15 characters of the org Id, so an 18-character Id loses its
  // last three. A shorter Id is kept whole because substr clamps the count.
  const std::string org15 = r.org_id.substr(0, 15);
  const std::string result =
      Element("metadataServerUrl",
              fmt::format("{}/services/Soap/m/{}/{}", r.instance_url, r.api_version, org15)) +
      Element("passwordExpired", "false") + Element("sandbox", "false") +
      Element("serverUrl",
              fmt::format("{}/services/Soap/u/{}/{}", r.instance_url, r.api_version, org15)) +
      Element("sessionId", r.session_id) + Element("userId", r.user_id) + "<userInfo>" +
      UserInfo(r) + "</userInfo>";
  // The partner namespace is the default here, so loginResponse and its children need no prefix.
  return fmt::format(
      R"({}<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
      R"(xmlns="urn:partner.soap.sforce.com" )"
      R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body><loginResponse>)"
      R"(<result>{}</result></loginResponse></soapenv:Body></soapenv:Envelope>)",
      kXmlDeclaration, result);
}

}  // namespace sim::salesforce
