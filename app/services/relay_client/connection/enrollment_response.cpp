#include "app/services/relay_client/connection/enrollment_response.h"

#include "app/protocol/json_text.h"
#include "app/protocol/protocol_exception.h"
#include "app/protocol/unicode_text.h"
#include "app/services/relay_client/network_errors.h"

namespace tolmira {
namespace {

using protocol::Json;

// The response carries the ticket, and the parser quotes the text around a
// syntax error in its message; the message is rebuilt without that excerpt so
// no part of the credential can reach an error text.
Json parseResponseBody(const std::string& body) {
  try {
    return protocol::parseJsonText(body);
  } catch (const Json::parse_error& error) {
    throw Json::parse_error::create(101, error.byte, "syntax error while parsing the enrollment response", nullptr);
  }
}

}  // namespace

Enrollment readEnrollmentResponse(const HttpResponse& response, const std::string& enrollUrl) {
  if (response.body.size() > kMaxEnrollmentResponseBytes)
    throw protocol::ProtocolException("gateway returned an invalid enrollment response");
  if (!protocol::isValidUtf8(response.body)) throw FormatError("enrollment response is not valid UTF-8");
  if (response.status != 200)
    throw HttpError("Gateway enrollment failed (" + std::to_string(response.status) + ")", enrollUrl);
  const Json parsed = parseResponseBody(response.body);
  if (!parsed.is_object()) throw protocol::ProtocolException("gateway returned an invalid enrollment response");
  return Enrollment::fromJson(parsed);
}

}  // namespace tolmira
