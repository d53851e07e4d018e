// TLS verification cannot be switched off: a server whose certificate no trusted authority
// signed is refused before any request reaches it, whatever the environment says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/http.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// These deleters let unique_ptr free the OpenSSL key and certificate with their matching free
// functions.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// A certificate for 127.0.0.1 and localhost, valid now, signed by its own key: right in every
// respect but trust.
Cert SelfSigned(EVP_PKEY* key) {
  Cert cert(X509_new());
  // Version value 2 means X.509 v3, which the subject-alternative-name extension below needs.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The certificate is valid from one hour before now to one hour after, so expiry never explains
  // a refusal.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer equals the subject, and the certificate is signed with its own key below; this is
  // what makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The names cover both the IP address and localhost, so hostname checks pass for either URL and
  // only the lack of trust can refuse it.
  X509_EXTENSION* names =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  X509_add_ext(cert.get(), names, -1);
  X509_EXTENSION_free(names);
  X509_sign(cert.get(), key, EVP_sha256());
  return cert;
}

// An HTTPS server on loopback with a self-signed certificate, counting the requests it served.
class SelfSignedServer {
 public:
  // key_ is declared before cert_, so the key already exists when cert_ is built from it.
  SelfSignedServer() : key_(EVP_EC_gen("P-256")), cert_(SelfSigned(key_.get())) {
    // The server is built from the certificate and key that the initializer list has already made.
    server_.emplace(cert_.get(), key_.get());
    server_->Get("/secret", [this](const httplib::Request&, httplib::Response& response) {
      ++served_;
      response.set_content("inside", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Listening runs on its own thread, and the constructor waits until it is running so that the
    // first request cannot race the start.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
  }
  ~SelfSignedServer() {
    // Stopping first lets listen_after_bind return, so the join cannot hang.
    server_->stop();
    thread_.join();
  }

  bool valid() const { return server_->is_valid(); }
  std::string Url(std::string_view host = "127.0.0.1") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + "/secret";
  }
  int served() const { return served_.load(); }

 private:
  Key key_;
  Cert cert_;
  std::optional<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  // served_ is atomic because the handler increments it on the server thread while tests read it
  // from theirs.
  std::atomic<int> served_{0};
};

// Sends a request that carries a credential. The helper requires a send-stage Failure whose text
// leaves that credential out, and the server's handler must never have run.
void ExpectRefused(const SelfSignedServer& server, const std::string& url) {
  const auto [response, error] =
      Client().Do({"GET", url, {{"Authorization", "Bearer tls-s3cret"}}, {}});
  ASSERT_TRUE(error) << "status " << response.status;
  ASSERT_NE(error.As<Failure>(), nullptr);
  EXPECT_EQ(error.As<Failure>()->stage, Stage::kSend);
  EXPECT_THAT(error.text(), Not(HasSubstr("tls-s3cret")));
  EXPECT_EQ(server.served(), 0);
}

TEST(Tls, SelfSignedCertificateIsRefusedBeforeTheRequestIsSent) {
  const SelfSignedServer server;
  ASSERT_TRUE(server.valid());
  ExpectRefused(server, server.Url());
  ExpectRefused(server, server.Url("localhost"));
}

// Variables that switch verification off or redirect the trust store in other tools; none may
// make an untrusted certificate pass here.
TEST(Tls, NoEnvironmentVariableTurnsVerificationOff) {
  const SelfSignedServer server;
  ASSERT_TRUE(server.valid());
  const struct {
    const char* name;
    const char* value;
  } settings[] = {
      {"CURL_CA_BUNDLE", "/nonexistent/ca.pem"},
      {"SSL_CERT_FILE", "/nonexistent/ca.pem"},
      {"SSL_CERT_DIR", "/nonexistent"},
      {"CURL_CA_BUNDLE", ""},
      {"SSL_CERT_FILE", ""},
      {"CURL_INSECURE", "1"},
      {"CURLOPT_SSL_VERIFYPEER", "0"},
      {"GIT_SSL_NO_VERIFY", "1"},
      {"PYTHONHTTPSVERIFY", "0"},
      {"NODE_TLS_REJECT_UNAUTHORIZED", "0"},
  };
  for (const auto& setting : settings) {
    // Each variable is set alone and removed before the next one, and the trace names the setting
    // that failed.
    SCOPED_TRACE(std::string(setting.name) + "=" + setting.value);
    ASSERT_EQ(setenv(setting.name, setting.value, 1), 0);
    ExpectRefused(server, server.Url());
    unsetenv(setting.name);
  }
}

}  // namespace
}  // namespace platform::http
