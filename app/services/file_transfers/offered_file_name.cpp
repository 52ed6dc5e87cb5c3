#include "app/services/file_transfers/offered_file_name.h"

#include <QString>

namespace tolmira {
namespace {

bool misleadsWhenShown(char32_t c) {
  return c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shownFileName(std::string_view offered) {
  // Names arrive in JSON, so they are valid UTF-8.
  const std::u32string characters =
      QString::fromUtf8(offered.data(), static_cast<qsizetype>(offered.size())).toStdU32String();
  std::u32string shown;
  shown.reserve(characters.size());
  for (const char32_t c : characters) shown.push_back(misleadsWhenShown(c) ? U'_' : c);
  if (shown == characters) return std::string(offered);
  return QString::fromStdU32String(shown).toStdString();
}

std::string suggestedFileName(std::string_view offered) {
  std::string suggested = shownFileName(offered);
  if (!suggested.empty() && (suggested.front() == '.' || suggested.front() == '-')) suggested.front() = '_';
  return suggested;
}

std::string progressFileName(std::string_view name) {
  std::string shown = shownFileName(name);
  std::string result;
  result.reserve(shown.size());
  for (const char c : shown) {
    if (c == '%') {
      result += "\xEF\xBC\x85";  // U+FF05 FULLWIDTH PERCENT SIGN
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace tolmira
