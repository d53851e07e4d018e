// assetsync: start-up, then the account-to-organisation pass and the device-to-asset pass.
// Any failure ends the process with one fatal line and exit status 1.
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "envfile/envfile.h"
#include "platform/log.h"
#include "rmmapi/login.h"
#include "rmmapi/vars.h"
#include "salesforce/session.h"
#include "sync/accountsync.h"
#include "sync/assetsync.h"
#include "sync/config.h"

namespace {

namespace log = platform::log;

constexpr std::string_view kNinjaScope = "monitoring management";

struct SalesforceCredentials {
  std::string clientID;
  std::string user;
  std::string password;
  std::string securityToken;
};

void configureLogger() {
  std::optional<log::Level> level = log::ParseLevel(syncer::checkEnv("LOG_LEVEL", "info"));
  if (!level) {
    log::Warn("Invalid log level, defaulting to info");
    level = log::Level::Info;
  }
  log::SetLevel(*level);
  log::SetTimestamps(false);
  log::SetReportCaller(*level == log::Level::Debug);
}

// All four are read before any is used, so the first missing one in this order is reported.
SalesforceCredentials readSalesforceCredentials() {
  SalesforceCredentials credentials;
  credentials.clientID = syncer::checkEnv("SALESFORCE_CLIENT_ID", "");
  credentials.user = syncer::checkEnv("SALESFORCE_USER", "");
  credentials.password = syncer::checkEnv("SALESFORCE_PWD", "");
  credentials.securityToken = syncer::checkEnv("SALESFORCE_SECURITY_TOKEN", "");
  return credentials;
}

void initSalesforce(const SalesforceCredentials& credentials, const syncer::URLSettings& urls) {
  salesforce::SetLoginURL(urls.salesforceLoginURL);
  if (platform::Error error = salesforce::Init(credentials.clientID, credentials.user,
                                               credentials.password, credentials.securityToken)) {
    log::Fatal("Erreur à l'initialisation de Salesforce", {{"error", error}});
  }
  log::Debug("Initialisation réussie de Salesforce");
}

// ASSETSYNC_TEST_NINJA_TIMEOUT_MS, meant for tests only: a shorter NinjaRMM time-out so that an
// answer that never completes can be tested without waiting a minute. Anything but a positive
// whole number is ignored.
void applyTestNinjaTimeout() {
  const char* value = std::getenv("ASSETSYNC_TEST_NINJA_TIMEOUT_MS");
  if (value == nullptr) return;
  const std::string_view text(value);
  long long milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (error != std::errc{} || end != text.data() + text.size() || milliseconds <= 0) return;
  rmmapi::testing::SetTimeout(std::chrono::milliseconds(milliseconds));
}

void initNinja(const syncer::URLSettings& urls) {
  const std::string clientID = syncer::checkEnv("NINJA_CLIENT_ID", "");
  const std::string clientSecret = syncer::checkEnv("NINJA_CLIENT_SECRET", "");
  rmmapi::SetBaseURL(urls.ninjaBaseURL);
  applyTestNinjaTimeout();
  if (platform::Error error = rmmapi::Login(clientID, clientSecret, kNinjaScope)) {
    log::Fatal("Erreur à l'initialisation de NinjaRMM", {{"error", error}});
  }
  log::Debug("Initialisation réussie de NinjaRMM");
}

syncer::URLSettings startUp() {
  if (envfile::Load()) {
    log::Info("No .env file found, loading from system environment variables");
  }
  configureLogger();
  const SalesforceCredentials credentials = readSalesforceCredentials();
  const syncer::URLSettings urls = syncer::readURLSettings();
  initSalesforce(credentials, urls);
  initNinja(urls);
  return urls;
}

void run(const syncer::URLSettings& urls) {
  auto [organizations, error] = syncer::accountsync(urls.salesforceLightningURL);
  if (error) log::Fatal("Failed syncing Salesforce to Ninja", {{"error", error}});
  if (platform::Error assetError = syncer::assetsync(organizations)) {
    log::Fatal("Failed syncing Ninja to Salesforce", {{"error", assetError}});
  }
}

}  // namespace

int main() {
  run(startUp());
  return 0;
}
