// The Salesforce session: creation, password login over the SOAP partner endpoint,
// authenticated REST requests and SOQL queries.
//
//   auto client = crmkit::NewClient("https://login.salesforce.com", clientId, "51.0");
//   if (auto err = client->LoginPassword(user, password, token)) ...
//   auto [page, err] = client->Query("SELECT Id FROM Account");
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crmkit/errorHelpers.h"
#include "crmkit/sobject.h"
#include "platform/error.h"
#include "platform/http.h"

namespace crmkit {

// The logged-in user, from the login answer.
struct User {
  std::string id;
  std::string name;
  std::string fullName;
  std::string email;
};

// One Salesforce session. Records keep a shared reference to the client that made them.
// After LoginPassword, Query and httpRequest may run from several threads at once; LoginPassword
// and makeURL (hence Upsert) write the client and must run alone.
class Client : public std::enable_shared_from_this<Client> {
  struct Key {
    explicit Key() = default;
  };
  friend std::shared_ptr<Client> NewClient(std::string_view baseURL, std::string_view clientID,
                                           std::string_view apiVersion);

 public:
  // Use NewClient.
  Client(Key, std::string baseURL, std::string clientID, std::string apiVersion);

  // Opens a session with the user name and password followed by the security token. On
  // success stores the session, the instance URL (scheme and host of the answer's serverUrl)
  // and the user; a failure changes nothing. A status other than 200 gives the answer's
  // SalesforceError. Secrets never appear in an error text.
  platform::Error LoginPassword(std::string_view userName, std::string_view password,
                                std::string_view securityToken);

  // True once a login stored a session id.
  bool isLoggedIn() const;

  // Sends `method` to `url` with the session's bearer token and "Content-Type:
  // application/json" (also without a body). A 2xx answer gives its body (empty for 204);
  // another status gives ParseSalesforceError's error; transport errors come back unchanged.
  platform::Result<std::string> httpRequest(std::string_view method, std::string url,
                                            std::optional<std::string> body) const;

  // One query page, for a SOQL statement or for the locator of a next page (a text starting
  // with "/services/data", fetched as it is from the instance URL). Without a session fails
  // with ErrAuthenticationFailure and sends nothing. Every record is bound to this client.
  // Only reads the client.
  platform::Result<QueryResult> Query(std::string_view text);

  // A new record bound to this client, with the given object type when there is one.
  crmkit::SObject SObject(std::optional<std::string> typeName = std::nullopt);

  // The REST URL of `path` below the versioned data root. Drops every "v" from the API
  // version for good first, so a version given as "v51.0" becomes "51.0".
  std::string makeURL(std::string_view path);

  // Sends queries and upserts to the tooling API instead; off on creation.
  void SetUseToolingAPI(bool on) { useToolingAPI_ = on; }
  bool useToolingAPI() const { return useToolingAPI_; }

  const std::string& baseURL() const { return baseURL_; }
  const std::string& apiVersion() const { return apiVersion_; }
  const std::string& instanceURL() const { return instanceURL_; }
  const User& user() const { return user_; }

 private:
  std::string sessionID_;
  User user_;
  std::string clientID_;
  std::string apiVersion_;
  std::string baseURL_;
  std::string instanceURL_;
  bool useToolingAPI_ = false;
  std::shared_ptr<const platform::http::Client> httpClient_;
};

// A client without a session, with a new HTTP client (no overall time-out); one trailing "/"
// of `baseURL` is removed. Never fails.
std::shared_ptr<Client> NewClient(std::string_view baseURL, std::string_view clientID,
                                  std::string_view apiVersion);

// "SCHEME://HOST" of `url` (the host keeps its port); "://" for a text without a scheme such as
// the empty text; the text "Failed to parse URL input" when `url` cannot be parsed.
std::string parseHost(std::string_view url);

}  // namespace crmkit
