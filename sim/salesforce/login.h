// The SOAP side of the service: reading a partner login call, writing its answer and faults.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace sim::salesforce {

// What a login call carries; entities already decoded.
struct LoginCall {
  std::string username;
  std::string password;   // the password immediately followed by the security token
  std::string client_id;  // Header/CallOptions/client; empty when absent
};

// A SOAP fault: faultcode and faultstring, plus the LoginFault detail for login failures.
struct SoapFault {
  std::string code;               // "sf:INVALID_LOGIN", "soapenv:Client"
  std::string message;            // faultstring
  std::string exception_code;     // LoginFault detail; none when empty
  std::string exception_message;  // LoginFault detail
};

// Reads a login call by local element names (prefixes and namespaces are not checked):
// Envelope/Body/login/{username,password} and Envelope/Header/CallOptions/client.
// Failures carry a SoapFault payload (soapenv:Client).
platform::Result<LoginCall> ReadLoginCall(std::string_view body);

// The answer to bad credentials.
SoapFault InvalidLogin();
// A client fault (malformed call) with `message` as faultstring.
SoapFault ClientFault(std::string message);

// The one-line SOAP envelope of `fault`.
std::string FaultEnvelope(const SoapFault& fault);

struct LoginResult {
  std::string instance_url;  // "http://127.0.0.1:PORT"
  std::string api_version;   // "51.0"
  std::string org_id;        // 18 characters
  std::string org_name;
  std::string session_id;
  int session_seconds_valid = 7200;
  std::string user_id;  // 18 characters
  std::string user_name;
  std::string user_full_name;
  std::string user_email;
};

// The one-line loginResponse envelope: serverUrl "{instance}/services/Soap/u/{version}/{org id
// in 15 characters}", sessionId, userId and userInfo.
std::string LoginEnvelope(const LoginResult& result);

}  // namespace sim::salesforce
