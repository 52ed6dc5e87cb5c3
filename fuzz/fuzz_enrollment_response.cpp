// Feeds arbitrary answers to the enrollment response reader. A leading byte
// below 6 picks an HTTP status other than 200 and is not part of the body.
// Every answer ends in an enrollment or one of the reader's own errors; an
// enrollment has every member present and within its limits, and a syntax
// error quotes nothing of the body, which may hold the ticket.

#include <QUrl>
#include <array>
#include <string>
#include <string_view>

#include "app/protocol/json_members.h"
#include "app/protocol/json_text.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/protocol/unicode_text.h"
#include "app/services/relay_client/connection/enrollment_response.h"
#include "app/services/relay_client/network_errors.h"

namespace {

using namespace tolmira;
using protocol::Json;

constexpr std::array<int, 6> kOtherStatuses = {201, 404, 500, 0, 302, 204};
constexpr std::string_view kSyntaxError = "syntax error while parsing the enrollment response";

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool isTrueMember(const Json& object, const char* key) {
  const Json* value = protocol::member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

void checkEnrollment(const Enrollment& enrollment, const HttpResponse& response) {
  check(response.status == 200);
  check(response.body.size() <= kMaxEnrollmentResponseBytes);
  check(protocol::isValidUtf8(response.body));
  check(!enrollment.sessionId().empty() && enrollment.sessionId().size() <= protocol::kMaxSessionIdBytes);
  check(!enrollment.ticket().empty() && enrollment.ticket().size() <= protocol::kMaxTicketBytes);
  // The reader checks the scheme only: "wss:relay" is a URL without a host,
  // which the socket refuses when the client connects.
  const QUrl relayUrl(QString::fromStdString(enrollment.relayUrl()), QUrl::StrictMode);
  check(relayUrl.isValid() && relayUrl.scheme() == QStringLiteral("wss"));

  // The members the reader took must be the body's own.
  const Json body = protocol::parseJsonText(response.body);
  check(body.is_object());
  check(protocol::_string(body, "session_id") == enrollment.sessionId());
  check(protocol::_string(body, "ticket") == enrollment.ticket());
  const std::string supportId = protocol::_string(body, "support_id");
  check(supportId.size() == 9 && supportId.find_first_not_of("0123456789") == std::string::npos);
  check(enrollment.videoAck() == isTrueMember(body, "video_ack"));
  check(enrollment.cursorChannel() == isTrueMember(body, "cursor_channel"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpResponse response{200, std::string(reinterpret_cast<const char*>(data), size)};
  if (size > 0 && data[0] < kOtherStatuses.size()) {
    response.status = kOtherStatuses[data[0]];
    response.body.erase(0, 1);
  }
  try {
    checkEnrollment(readEnrollmentResponse(response, "https://gateway.example.test:4052/v2/enroll"), response);
  } catch (const protocol::ProtocolException&) {
  } catch (const FormatError&) {
  } catch (const HttpError& error) {
    check(response.status != 200);
    check(error.message() == "Gateway enrollment failed (" + std::to_string(response.status) + ")");
  } catch (const Json::parse_error& error) {
    check(std::string_view(error.what()).ends_with(kSyntaxError));
  }
  return 0;
}
