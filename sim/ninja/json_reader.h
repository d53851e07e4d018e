// Checked reading of one JSON object's members, shared by the scenario loader and the request
// body checks. The first problem is kept with the member's path, e.g.
// "ninja.organizations[2].name: expected a text"; later reads are still safe to call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace sim::ninja {

class JsonReader {
 public:
  // `where` names the object in error texts; a value that is not an object is an error.
  JsonReader(const nlohmann::json& object, std::string where);

  // Each Read stores member `name` in `out` and returns true when it is present and not null;
  // a member of the wrong type is recorded as the error and leaves `out` alone.
  bool Read(std::string_view name, std::string& out);
  bool Read(std::string_view name, std::optional<std::string>& out);
  bool Read(std::string_view name, std::int64_t& out);
  bool Read(std::string_view name, bool& out);
  bool Read(std::string_view name, std::vector<std::string>& out);
  bool ReadObject(std::string_view name, nlohmann::json& out);
  bool ReadNumber(std::string_view name, nlohmann::json& out);
  // The member when present and not null, else nullptr.
  const nlohmann::json* Find(std::string_view name) const;

  // Records an error when member `name` is absent or null.
  void Require(std::string_view name);
  // Records an error for the first member not in `names`.
  void AllowOnly(std::initializer_list<std::string_view> names);
  // Records `problem` against member `name` unless an error is already recorded.
  void Fail(std::string_view name, std::string_view problem);
  // Records `error` (say, from a nested reader) unless an error is already recorded.
  void Fail(const platform::Error& error);

  // "where.name"
  std::string Where(std::string_view name) const;
  const platform::Error& error() const { return error_; }

 private:
  const nlohmann::json* Typed(std::string_view name, bool ok_type(const nlohmann::json&),
                              std::string_view expected);

  const nlohmann::json& object_;
  std::string where_;
  platform::Error error_;
};

}  // namespace sim::ninja
