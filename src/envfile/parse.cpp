/*
 * Reads every line first, skips ignored ones and parses the rest in order; parseLine is given the
 * variables so far, and a repeated name replaces the earlier value.
 */
#include "envfile/envfile.h"
#include "envfile/line.h"
#include "envfile/line_reader.h"

namespace envfile {

platform::Result<Variables> Parse(std::istream& stream) {
  auto [lines, readError] = detail::readLines(stream);
  if (readError) return {{}, readError};

  Variables variables;
  for (const std::string& line : lines) {
    if (detail::isIgnoredLine(line)) continue;
    auto [entry, error] = detail::parseLine(line, variables);
    // A failing line ends parsing, and the variables parsed before it come back with the error.
    if (error) return {std::move(variables), error};
    variables.insert_or_assign(std::move(entry.name), std::move(entry.value));
  }
  return {std::move(variables), {}};
}

}  // namespace envfile
