/*
 * Applies environment files to the process environment. Each file is parsed whole by Parse before
 * any variable is set. Then each parsed name is passed to setenv, unless it was already in environ
 * when that file started or the C environment cannot store it. The snapshot of names is taken per
 * file after earlier files were applied, so a name set by an earlier file is never replaced by a
 * later one.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "envfile/envfile.h"

extern char** environ;

namespace envfile {

namespace {

platform::Result<Variables> readFile(const std::string& name) {
  // errno is cleared so that a nonzero value after a failed open comes from that open; otherwise a
  // generic message is used.
  errno = 0;
  std::ifstream file(name, std::ios::binary);
  if (!file.is_open()) {
    const int error = errno;
    return {{},
            platform::Errorf("open {}: {}", name,
                             error != 0 ? std::strerror(error) : "cannot open file")};
  }
  return Parse(file);
}

std::unordered_set<std::string> environmentNames() {
  std::unordered_set<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // An entry without "=" counts as a name in full.
    names.emplace(text.substr(0, text.find('=')));
  }
  return names;
}

// The C environment cannot hold these; such a variable is skipped like a failed set.
bool settable(const std::string& name, const std::string& value) {
  // An empty name, a name containing "=" or NUL, or a value containing NUL is skipped rather than
  // truncated by c_str().
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string::npos &&
         value.find('\0') == std::string::npos;
}

platform::Error loadFile(const std::string& name) {
  auto [variables, error] = readFile(name);
  if (error) return error;

  const std::unordered_set<std::string> present = environmentNames();
  for (const auto& [key, value] : variables) {
    if (present.contains(key) || !settable(key, value)) continue;
    ::setenv(key.c_str(), value.c_str(), 1);  // a failure to set is ignored
  }
  return {};
}

}  // namespace

platform::Error Load(const std::vector<std::string>& filenames) {
  // With no names given, only ".env" is loaded; any failure, including a missing file, is
  // returned.
  if (filenames.empty()) return loadFile(".env");
  for (const std::string& name : filenames) {
    if (platform::Error error = loadFile(name)) return error;
  }
  return {};
}

}  // namespace envfile
