/*
 * Decodes a login answer by asking xml::PickTexts for six paths under an "Envelope" root and
 * moving the texts, by position, into a loginAnswer.
 */
#include "crmkit/loginAnswer.h"

#include <array>
#include <utility>

#include "crmkit/xmlPath.h"

namespace crmkit {

platform::Result<loginAnswer> decodeLoginAnswer(std::string_view body) {
  static constexpr std::array<std::string_view, 6> kPaths = {
      "Body>loginResponse>result>serverUrl",
      "Body>loginResponse>result>sessionId",
      "Body>loginResponse>result>userId",
      "Body>loginResponse>result>userInfo>userEmail",
      "Body>loginResponse>result>userInfo>userFullName",
      "Body>loginResponse>result>userInfo>userName"};
  auto [t, err] = xml::PickTexts(body, "Envelope", kPaths);
  if (err) return {{}, err};
  // t[i] fills the i-th member, so kPaths must stay in the member order of loginAnswer: ServerURL,
  // SessionID, UserID, UserEmail, UserFullName, UserName.
  return {{std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3]), std::move(t[4]),
           std::move(t[5])},
          {}};
}

}  // namespace crmkit
