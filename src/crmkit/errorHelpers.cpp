#include "crmkit/errorHelpers.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "crmkit/xmlPath.h"
#include "platform/json.h"

namespace crmkit {

const platform::Error ErrGeneralFailure = platform::Error::New("general failure");
const platform::Error ErrAuthenticationFailure = platform::Error::New("authentication failure");

namespace {

// One element of a REST error body.
struct jsonError {
  std::string Message;
  std::string ErrorCode;
  static auto jsonFields() {
    using platform::json::Field;
    return std::tuple{Field{"message", &jsonError::Message},
                      Field{"errorCode", &jsonError::ErrorCode}};
  }
};

struct Reason {
  std::string message;
  std::string code;
};

// An empty list and JSON null carry no message: they give nothing here, so that the caller
// falls through to the raw body and the answer still shows what the service sent.
std::optional<Reason> FromJsonList(std::string_view body) {
  std::vector<jsonError> list;
  if (platform::json::Decode(body, list) || list.empty()) return std::nullopt;
  return Reason{std::move(list.front().Message), std::move(list.front().ErrorCode)};
}

std::optional<Reason> FromSoapFault(std::string_view body) {
  static constexpr std::array<std::string_view, 2> kPaths = {"Body>Fault>faultstring",
                                                             "Body>Fault>faultcode"};
  auto [texts, err] = xml::PickTexts(body, "", kPaths);
  if (err) return std::nullopt;
  return Reason{std::move(texts[0]), std::move(texts[1])};
}

}  // namespace

platform::Error ParseSalesforceError(std::int64_t code, std::string_view body) {
  std::optional<Reason> reason = FromJsonList(body);
  if (!reason) reason = FromSoapFault(body);
  SalesforceError error{std::string(body), code, {}, {}};
  if (reason) {
    error.Message = fmt::format("[crmkit] Error. http code: {} Error Message:  {} Error Code: {}",
                                code, reason->message, reason->code);
    error.ErrorCode = std::move(reason->code);
    error.ErrorMessage = std::move(reason->message);
  }
  std::string text = error.Message;
  return platform::Error::WithPayload(std::move(text), std::move(error));
}

}  // namespace crmkit
