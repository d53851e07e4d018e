// Salesforce error answers as error values, and the package's two sentinel errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace crmkit {

// A Salesforce error answer. It travels as the payload of a platform::Error whose text is
// `Message`: find it with error.As<SalesforceError>().
struct SalesforceError {
  std::string Message;
  std::int64_t HttpCode = 0;
  std::string ErrorCode;
  std::string ErrorMessage;

  const std::string& Error() const { return Message; }
};

// Sentinels, made once; compare with error.Is(...).
extern const platform::Error ErrGeneralFailure;         // "general failure"
extern const platform::Error ErrAuthenticationFailure;  // "authentication failure"

// The error for an answer with status `code` and body `body`; always carries a SalesforceError.
// Read, in this order: a REST error list (its first element), a SOAP fault (faultstring and
// faultcode), else the raw body as the message with no codes. The first two give the message
// "[crmkit] Error. http code: CODE Error Message:  MESSAGE Error Code: ERRORCODE".
platform::Error ParseSalesforceError(std::int64_t code, std::string_view body);

}  // namespace crmkit
