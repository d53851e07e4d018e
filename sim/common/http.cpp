#include "sim/common/http.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

platform::Result<std::string> DecodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        return {{}, platform::Errorf("malformed escape at byte {} of \"{}\"", i, text)};
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return {std::move(out), {}};
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return "";
}

bool Request::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const auto& header) { return SameName(header.first, name); });
}

Response JsonResponse(int status, const nlohmann::json& value) {
  return Response{status, value.dump(), "application/json", {}};
}

platform::Result<std::vector<std::pair<std::string, std::string>>> DecodeForm(
    std::string_view text) {
  std::vector<std::pair<std::string, std::string>> entries;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    auto [key, key_error] = DecodeComponent(piece.substr(0, eq));
    if (key_error) return {{}, key_error};
    auto [value, value_error] =
        DecodeComponent(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    if (value_error) return {{}, value_error};
    entries.emplace_back(std::move(key), std::move(value));
  }
  return {std::move(entries), {}};
}

}  // namespace sim
