#include "app/session/friendly_error.h"

#include <QList>
#include <QString>

#include "app/services/error_text.h"
#include "app/services/relay_client/network_errors.h"
#include "app/session/support_texts.h"
#include "engine/channels/channel_errors.h"

namespace tolmira {
namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool isPatternSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Removes the first match of "^[^:]+:\s*": the name of the error's kind.
QString withoutKind(const QString& text) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon <= 0) return text;
  qsizetype rest = colon + 1;
  while (rest < text.size() && isPatternSpace(text.at(rest).unicode())) ++rest;
  return text.mid(rest);
}

}  // namespace

std::string friendlyErrorText(std::exception_ptr error) {
  if (!error) return support_text::kCouldNotStart;
  bool isHttp = false;
  bool isSocket = false;
  try {
    std::rethrow_exception(error);
  } catch (const engine::PlatformError& e) {
    std::string message = trimmed(e.message());
    if (!message.empty()) return message;
  } catch (const HttpError&) {
    isHttp = true;
  } catch (const SocketError&) {  // TLS handshake errors are socket errors too
    isSocket = true;
  } catch (...) {
  }
  const QString text = withoutKind(QString::fromStdString(errorTextOf(error)));
  if (isHttp && text.contains(QStringLiteral("(404)"))) return support_text::kRelayRouteMissing;
  if (isSocket) return support_text::kGatewayUnreachable;
  // Characters, not UTF-16 code units: a line of emoji is not twice as long.
  if (static_cast<std::size_t>(text.toUcs4().size()) <= kFriendlyErrorMaxCharacters) return text.toStdString();
  return support_text::kCouldNotStart;
}

}  // namespace tolmira
