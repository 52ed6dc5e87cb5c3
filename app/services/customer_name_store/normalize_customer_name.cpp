#include <QString>

#include "app/services/customer_name_store/customer_name_store.h"

namespace tolmira {
namespace {

// White space as regular expressions of the web platform read "\s".
bool isPatternSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What trimming removes: Unicode white space and the byte-order mark.
bool isTrimmedSpace(char16_t c) { return isPatternSpace(c) || c == 0x85; }

}  // namespace

std::string normalizeCustomerName(std::string_view text) {
  const QString input = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString collapsed;
  collapsed.reserve(input.size());
  bool inSpace = false;
  for (QChar ch : input) {
    char16_t c = ch.unicode();
    if (c <= 0x1F || c == 0x7F) c = u' ';  // control characters count as blanks
    if (isPatternSpace(c)) {
      if (!inSpace) collapsed.append(QChar(u' '));
      inSpace = true;
    } else {
      collapsed.append(QChar(c));
      inSpace = false;
    }
  }
  qsizetype begin = 0;
  qsizetype end = collapsed.size();
  while (begin < end && isTrimmedSpace(collapsed.at(begin).unicode())) ++begin;
  while (end > begin && isTrimmedSpace(collapsed.at(end - 1).unicode())) --end;
  QString name = collapsed.mid(begin, end - begin);
  if (name.size() > static_cast<qsizetype>(kCustomerNameMaxUnits)) {
    qsizetype keep = kCustomerNameMaxUnits;
    // Cutting between the halves of a surrogate pair would leave text that
    // cannot be encoded; the whole character goes instead.
    if (name.at(keep - 1).isHighSurrogate()) --keep;
    name.truncate(keep);
  }
  return name.toStdString();
}

}  // namespace tolmira
