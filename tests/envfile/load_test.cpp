/*
 * Tests `Load`, which reads one or more env files and sets each variable it finds, unless the
 * variable already exists, even empty. Each test gets a fresh temporary directory for its files
 * and unsets the variables it uses, both before and after it runs. Files are loaded in the order
 * given, and loading stops at the first file that cannot be opened, read or parsed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "envfile/envfile.h"

namespace envfile {
namespace {

namespace fs = std::filesystem;

// Tells an unset variable (nullopt) apart from one set to the empty string; the tests depend on
// that difference.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// A scratch directory for files, and a clean slate for the variables the tests use.
class LoadTest : public ::testing::Test {
 protected:
  // `mkdtemp` fills in the X's of the pattern in place, so the name is only known after the call.
  // Unsetting the names first keeps values left over from the shell or an earlier test from
  // counting as existing ones.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "envfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* name : kNames) ::unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : kNames) ::unsetenv(name);
    fs::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& content) const {
    const fs::path path = dir_ / name;
    // Written in binary mode, so the bytes reach the parser exactly as given, with no line-ending
    // translation.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Every variable any test touches must be listed here, or it leaks from one test into the next.
  static constexpr const char* kNames[] = {"ENVFILE_T_A", "ENVFILE_T_B", "ENVFILE_T_C",
                                           "ENVFILE_T_KEPT"};
  fs::path dir_;
};

TEST_F(LoadTest, SetsNewVariablesAndKeepsExistingOnesEvenEmpty) {
  ::setenv("ENVFILE_T_KEPT", "", 1);
  const std::string file = write("vars", "ENVFILE_T_A=from file\nENVFILE_T_KEPT=replaced\n");

  ASSERT_TRUE(Load({file}).ok());
  EXPECT_EQ(env("ENVFILE_T_A"), "from file");
  EXPECT_EQ(env("ENVFILE_T_KEPT"), "");
}

// The whole file is parsed before anything is set, so the two valid lines before "broken" are not
// applied either.
TEST_F(LoadTest, MalformedFileSetsNothing) {
  const std::string file = write("vars", "ENVFILE_T_A=1\nENVFILE_T_B=2\nbroken\n");

  EXPECT_EQ(Load({file}).text(), "Can't separate key from value");
  EXPECT_EQ(env("ENVFILE_T_A"), std::nullopt);
  EXPECT_EQ(env("ENVFILE_T_B"), std::nullopt);
}

TEST_F(LoadTest, StopsAtFirstFailingFileKeepingEarlierFiles) {
  const std::string first = write("first", "ENVFILE_T_A=1\n");
  const std::string missing = (dir_ / "missing").string();
  const std::string last = write("last", "ENVFILE_T_C=3\n");

  // The first file is applied, the missing one fails, and the last one is never read.
  const platform::Error error = Load({first, missing, last});
  EXPECT_EQ(error.text(), "open " + missing + ": No such file or directory");
  EXPECT_EQ(env("ENVFILE_T_A"), "1");
  EXPECT_EQ(env("ENVFILE_T_C"), std::nullopt);
}

TEST_F(LoadTest, UnreadableFileFails) {
  // A directory can be opened, so the failure comes from reading it rather than from opening it.
  EXPECT_EQ(Load({dir_.string()}).text(), "read error: Is a directory");
}

TEST_F(LoadTest, DefaultsToDotEnvInWorkingDirectory) {
  write(".env", "ENVFILE_T_A=default\n");
  const fs::path previous = fs::current_path();
  // The working directory is restored before any assertion, so a failing check cannot leave the
  // process inside the directory that TearDown deletes.
  fs::current_path(dir_);
  const platform::Error error = Load();
  fs::current_path(previous);

  ASSERT_TRUE(error.ok()) << error.text();
  EXPECT_EQ(env("ENVFILE_T_A"), "default");
}

}  // namespace
}  // namespace envfile
