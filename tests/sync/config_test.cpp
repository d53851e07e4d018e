#include "sync/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace syncer {
namespace {

using ::testing::ExitedWithCode;

TEST(CheckBaseURL, AcceptsHttpsAndLoopbackHttp) {
  for (const char* url : {
           "https://login.salesforce.com",
           "https://eu.ninjarmm.com/",
           "HTTPS://Example.com:8443/base/path",
           "http://localhost:8080",
           "http://LocalHost/",
           "http://127.0.0.1:5000/",
           "http://127.255.0.9",
           "http://[::1]:9000",
           "http://[0:0:0:0:0:0:0:1]",
       }) {
    const platform::Error error = checkBaseURL(url);
    EXPECT_TRUE(error.ok()) << url << ": " << error.text();
  }
}

TEST(CheckBaseURL, RefusesWithoutRepeatingTheURL) {
  for (const char* url : {
           "http://example.com",
           "http://128.0.0.1",
           "http://127.0.0.1.example.com",
           "http://localhost.example.com",
           "http://[::2]",
           "ftp://example.com",
           "login.salesforce.com",
           "https://",
           "https:///services",
           "https://user:secret@example.com",
           "https://example.com?debug=1",
           "https://example.com/#top",
           "https://exam ple.com",
           "https://example.com\n",
           "https://exa$mple.com",
           "https://example.com:",
           "https://example.com:0",
           "https://example.com:65536",
           "https://example.com:80a",
           "https://[::1",
       }) {
    const platform::Error error = checkBaseURL(url);
    EXPECT_FALSE(error.ok()) << url;
    EXPECT_EQ(error.text().find(url), std::string::npos) << error.text();
  }
}

TEST(WithoutTrailingSlash, RemovesOnlyTrailingSlashes) {
  EXPECT_EQ(withoutTrailingSlash("https://h/"), "https://h");
  EXPECT_EQ(withoutTrailingSlash("https://h/base//"), "https://h/base");
  EXPECT_EQ(withoutTrailingSlash("https://h/base"), "https://h/base");
}

class ConfigEnvTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* name : {"SALESFORCE_LOGIN_URL", "NINJA_BASE_URL", "SALESFORCE_LIGHTNING_URL",
                             "CONFIG_TEST_VAR"}) {
      ::unsetenv(name);
    }
  }
};

TEST_F(ConfigEnvTest, CheckEnvPrefersValueThenFallback) {
  EXPECT_EQ(checkEnv("CONFIG_TEST_VAR", "fallback"), "fallback");
  ::setenv("CONFIG_TEST_VAR", "", 1);
  EXPECT_EQ(checkEnv("CONFIG_TEST_VAR", "fallback"), "fallback");
  ::setenv("CONFIG_TEST_VAR", "value", 1);
  EXPECT_EQ(checkEnv("CONFIG_TEST_VAR", "fallback"), "value");
}

TEST_F(ConfigEnvTest, CheckEnvStopsWhenUnsetOrEmptyWithoutFallback) {
  const char* expected = "FATA Environement varialbes 'CONFIG_TEST_VAR' is not set but mandatory !";
  EXPECT_EXIT(checkEnv("CONFIG_TEST_VAR", ""), ExitedWithCode(1), expected);
  ::setenv("CONFIG_TEST_VAR", "", 1);
  EXPECT_EXIT(checkEnv("CONFIG_TEST_VAR", ""), ExitedWithCode(1), expected);
}

TEST_F(ConfigEnvTest, URLSettingsDefaultWhenUnsetOrEmpty) {
  ::setenv("NINJA_BASE_URL", "", 1);
  const URLSettings settings = readURLSettings();
  EXPECT_EQ(settings.salesforceLoginURL, "https://login.salesforce.com");
  EXPECT_EQ(settings.ninjaBaseURL, "https://eu.ninjarmm.com");
  EXPECT_EQ(settings.salesforceLightningURL, "");
}

TEST_F(ConfigEnvTest, URLSettingsAreReadWithoutTrailingSlash) {
  ::setenv("SALESFORCE_LOGIN_URL", "http://127.0.0.1:4000/", 1);
  ::setenv("NINJA_BASE_URL", "http://localhost:4001", 1);
  ::setenv("SALESFORCE_LIGHTNING_URL", "https://acme.lightning.force.com/", 1);
  const URLSettings settings = readURLSettings();
  EXPECT_EQ(settings.salesforceLoginURL, "http://127.0.0.1:4000");
  EXPECT_EQ(settings.ninjaBaseURL, "http://localhost:4001");
  EXPECT_EQ(settings.salesforceLightningURL, "https://acme.lightning.force.com");
}

TEST_F(ConfigEnvTest, InvalidURLSettingStopsNamingTheVariable) {
  ::setenv("SALESFORCE_LIGHTNING_URL", "http://acme.lightning.force.com", 1);
  EXPECT_EXIT(readURLSettings(), ExitedWithCode(1),
              "FATA Invalid URL setting variable=SALESFORCE_LIGHTNING_URL error=");
}

}  // namespace
}  // namespace syncer
