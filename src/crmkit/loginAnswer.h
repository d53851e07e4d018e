// The answer to a SOAP password login, decoded.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace crmkit {

// The six texts the session keeps from a login answer.
struct loginAnswer {
  std::string ServerURL;
  std::string SessionID;
  std::string UserID;
  std::string UserEmail;
  std::string UserFullName;
  std::string UserName;
};

// Reads the texts below "Body>loginResponse>result" of a document whose root element is
// "Envelope" (namespace prefixes ignored); a missing element gives an empty text. Fails when
// `body` is not well-formed XML or its root is another element.
platform::Result<loginAnswer> decodeLoginAnswer(std::string_view body);

}  // namespace crmkit
