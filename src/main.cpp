// assetsync: start-up, then the account-to-organisation pass and the device-to-asset pass.
// Any failure ends the process with one fatal line and exit status 1.
#include <optional>
#include <string>
#include <string_view>

#include "envfile/envfile.h"
#include "platform/log.h"
#include "sync/config.h"

namespace {

namespace log = platform::log;

[[maybe_unused]] constexpr std::string_view kNinjaScope = "monitoring management";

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

void initSalesforce([[maybe_unused]] const SalesforceCredentials& credentials,
                    [[maybe_unused]] const syncer::URLSettings& urls) {
  // Call site, once the Salesforce session component lands:
  //   if (auto error = salesforce::Init(credentials.clientID, credentials.user,
  //                                     credentials.password, credentials.securityToken)) {
  //     log::Fatal("Erreur à l'initialisation de Salesforce", {{"error", error}});
  //   }
  //   log::Debug("Initialisation réussie de Salesforce");
  log::Fatal("Salesforce set-up is not available in this build");
}

void initNinja([[maybe_unused]] const syncer::URLSettings& urls) {
  [[maybe_unused]] const std::string clientID = syncer::checkEnv("NINJA_CLIENT_ID", "");
  [[maybe_unused]] const std::string clientSecret = syncer::checkEnv("NINJA_CLIENT_SECRET", "");
  // Call site, once the NinjaRMM token login lands:
  //   if (auto error = rmmapi::Login(clientID, clientSecret, std::string(kNinjaScope))) {
  //     log::Fatal("Erreur à l'initialisation de NinjaRMM", {{"error", error}});
  //   }
  //   log::Debug("Initialisation réussie de NinjaRMM");
  log::Fatal("NinjaRMM set-up is not available in this build");
}

void startUp() {
  if (envfile::Load()) {
    log::Info("No .env file found, loading from system environment variables");
  }
  configureLogger();
  const SalesforceCredentials credentials = readSalesforceCredentials();
  const syncer::URLSettings urls = syncer::readURLSettings();
  initSalesforce(credentials, urls);
  initNinja(urls);
}

void run() {
  // Call sites, once the two passes land:
  //   auto [organizations, error] = accountsync();
  //   if (error) log::Fatal("Failed syncing Salesforce to Ninja", {{"error", error}});
  //   if (auto error = assetsync(organizations)) {
  //     log::Fatal("Failed syncing Ninja to Salesforce", {{"error", error}});
  //   }
  log::Fatal("The synchronisation passes are not available in this build");
}

}  // namespace

int main() {
  startUp();
  run();
  return 0;
}
