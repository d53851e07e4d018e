/*
 * Makes and checks Salesforce-style ids. Each of three five-character chunks gives a 5-bit mask of
 * its upper-case positions, written as one kSuffixAlphabet letter. CanonicalId either appends that
 * suffix or first uses the suffix to put back the letter case. IdGenerator joins a prefix, "5g0"
 * and nine base-62 digits.
 */
#include "sim/salesforce/ids.h"

#include <cctype>

namespace sim::salesforce {
namespace {

// 32 characters, one per 5-bit mask value from 0 to 31.
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
constexpr std::string_view kBase62 =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Applies the case recorded in `suffix` to the 15 characters of `id`; nothing when the suffix
// marks a non-letter as upper case or is not a suffix at all.
std::optional<std::string> RestoreCase(std::string_view id, std::string_view suffix) {
  std::string out(id);
  for (std::size_t chunk = 0; chunk < 3; ++chunk) {
    // The suffix letter is upper-cased before lookup, so a suffix in any case decodes the same
    // way.
    const auto pos = kSuffixAlphabet.find(
        static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[chunk]))));
    if (pos == std::string_view::npos) return std::nullopt;
    for (std::size_t bit = 0; bit < 5; ++bit) {
      char& c = out[chunk * 5 + bit];
      const bool upper = (pos >> bit) & 1U;
      // A bit set over a digit cannot come from CaseSafeSuffix, so the id is rejected.
      if (upper && !std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
      c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                  : std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

}  // namespace

std::string CaseSafeSuffix(std::string_view id15) {
  std::string suffix;
  for (std::size_t chunk = 0; chunk < 3; ++chunk) {
    std::size_t flags = 0;
    for (std::size_t bit = 0; bit < 5; ++bit) {
      // Bit i marks character i of the chunk. For "001Ab00000xYz00" the masks are 8, 0 and 2,
      // which gives the suffix "IAC".
      if (IsUpper(id15[chunk * 5 + bit])) flags |= std::size_t{1} << bit;
    }
    suffix += kSuffixAlphabet[flags];
  }
  return suffix;
}

std::optional<std::string> CanonicalId(std::string_view id) {
  // Only 15 or 18 alphanumeric characters are accepted.
  if (id.size() != 15 && id.size() != 18) return std::nullopt;
  for (char c : id) {
    if (!IsAlnum(c)) return std::nullopt;
  }
  if (id.size() == 15) return std::string(id) + CaseSafeSuffix(id);
  auto restored = RestoreCase(id.substr(0, 15), id.substr(15));
  if (!restored) return std::nullopt;
  // The suffix is worked out again from the restored id, so a lower-case suffix comes back in
  // upper case.
  return *restored + CaseSafeSuffix(*restored);
}

std::string IdGenerator::Next(std::string_view prefix) {
  // The counter is written right-aligned in nine base-62 digits. The default 1000000 becomes
  // "000004C92" (4·62³ + 12·62² + 9·62 + 2).
  std::string digits(9, '0');
  std::uint64_t n = next_++;
  for (auto it = digits.rbegin(); it != digits.rend() && n != 0; ++it, n /= 62) {
    *it = kBase62[n % 62];
  }
  std::string id15 = std::string(prefix.substr(0, 3)) + "5g0" + digits;
  return id15 + CaseSafeSuffix(id15);
}

}  // namespace sim::salesforce
