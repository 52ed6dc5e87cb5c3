#include "app/services/relay_client/connection/enrollment.h"

#include <QUrl>
#include <algorithm>

#include "app/protocol/iso8601.h"
#include "app/protocol/json_members.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/services/relay_client/network_errors.h"

namespace tolmira {
namespace {

using protocol::Json;
using protocol::ProtocolException;

bool isNineDigits(const std::string& text) {
  return text.size() == 9 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string readRelayUrl(const Json& response) {
  const std::string text = protocol::_string(response, "relay_url");
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid()) throw FormatError("relay_url is not a valid URL: " + url.errorString().toStdString());
  // QUrl keeps the scheme in lower case, so "WSS" passes as it should.
  if (url.scheme().toLower() != QStringLiteral("wss")) throw ProtocolException("relay_url must use wss");
  return url.toString(QUrl::FullyEncoded).toStdString();
}

engine::UtcTime readExpiry(const Json& response) {
  // A time without a zone designator is taken as local time.
  const auto when = protocol::parseIso8601DateTime(protocol::_string(response, "expires_at"));
  if (!when) throw ProtocolException("expires_at is invalid");
  return *when;
}

bool isTrue(const Json& response, const char* key) {
  const Json* value = protocol::member(response, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

Enrollment Enrollment::fromJson(const Json& response) {
  if (!isNineDigits(protocol::_string(response, "support_id")))
    throw ProtocolException("support_id must contain exactly nine digits");
  Enrollment enrollment;
  enrollment.relayUrl_ = readRelayUrl(response);
  enrollment.expiresAt_ = readExpiry(response);
  enrollment.sessionId_ = protocol::_boundedString(response, "session_id", protocol::kMaxSessionIdBytes);
  enrollment.ticket_ = protocol::_boundedString(response, "ticket", protocol::kMaxTicketBytes);
  enrollment.videoAck_ = isTrue(response, "video_ack");
  enrollment.cursorChannel_ = isTrue(response, "cursor_channel");
  return enrollment;
}

}  // namespace tolmira
