#include "app/services/relay_client/file_name_rules.h"

#include <QString>
#include <QStringDecoder>
#include <algorithm>

namespace tolmira {
namespace {

constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";

bool isForbidden(char32_t c) {
  return c < 0x20 || (c < 0x80 && kForbiddenCharacters.find(char(c)) != std::string_view::npos);
}

}  // namespace

std::optional<std::string> cleanOutgoingFileName(std::string_view name) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  if (decoder.hasError()) return std::nullopt;
  for (QChar& c : text) {
    if (isForbidden(c.unicode())) c = u'_';
  }
  // QString::trimmed removes the characters of Unicode's White_Space property.
  const QByteArray cleaned = text.trimmed().toUtf8();
  if (cleaned.isEmpty() || static_cast<std::size_t>(cleaned.size()) > kMaxFileNameBytes) return std::nullopt;
  return cleaned.toStdString();
}

bool isAcceptableIncomingFileName(std::string_view name) {
  // The forbidden characters are all ASCII, and no byte of a multi-byte UTF-8
  // sequence is, so the bytes can be checked one by one.
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxFileNameBytes &&
         std::none_of(name.begin(), name.end(), [](char c) { return isForbidden(static_cast<unsigned char>(c)); });
}

}  // namespace tolmira
