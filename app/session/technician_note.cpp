#include "app/session/technician_note.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace tolmira {

namespace {

// Enough bytes for the longest note even when every character takes four.
constexpr std::size_t kBytesLookedAt = kTechnicianNoteMaxCharacters * 4 * 4;

bool isBlank(char32_t c) {
  return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || QChar::isSpace(c);
}

}  // namespace

std::string technicianNoteText(std::string_view text) {
  std::size_t length = std::min(text.size(), kBytesLookedAt);
  // Never cut inside a UTF-8 sequence.
  while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  const bool clipped = length < text.size();
  const QString input = QString::fromUtf8(text.data(), static_cast<qsizetype>(length));

  std::u32string line;
  bool pendingBlank = false;
  for (const uint unit : input.toUcs4()) {
    const auto c = static_cast<char32_t>(unit);
    if (isBlank(c)) {
      pendingBlank = !line.empty();
      continue;
    }
    if (pendingBlank) line.push_back(U' ');
    pendingBlank = false;
    line.push_back(c);
  }
  if (clipped || line.size() > kTechnicianNoteMaxCharacters) {
    line.resize(std::min(line.size(), kTechnicianNoteMaxCharacters - 1));
    while (!line.empty() && line.back() == U' ') line.pop_back();
    line.push_back(U'\u2026');
  }
  return QString::fromUcs4(line.data(), static_cast<qsizetype>(line.size())).toStdString();
}

}  // namespace tolmira
