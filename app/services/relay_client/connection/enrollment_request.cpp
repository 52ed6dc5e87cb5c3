#include "app/services/relay_client/connection/enrollment_request.h"

#include <utility>

#include "app/protocol/protocol_constants.h"
#include "app/services/relay_client/connection/enrollment_response.h"
#include "app/services/secure_random.h"

namespace tolmira {
namespace {

using protocol::Json;

constexpr std::size_t kNonceBytes = 32;

}  // namespace

std::string makeClientNonce() {
  const auto bytes = secureRandomBytes(kNonceBytes);
  return base64UrlEncode(bytes, /*padded=*/true);
}

std::string enrollmentRequestBody(const std::string& customerName, const std::string& computerName,
                                  const std::string& platform, const std::string& nonce) {
  const bool macos = platform == "macos";
  Json body = Json::object();
  body["protocol"] = protocol::kProtocolIdentifier;
  body["role"] = "client";
  body["customer_name"] = customerName;
  body["platform"] = platform;
  body["computer_name"] = computerName;
  body["stream_tuning"] = macos;
  body["video_h264"] = macos;
  body["video_ack"] = true;
  body["cursor_channel"] = macos;
  body["clipboard_text"] = macos;
  body["client_nonce"] = nonce;
  // Names come from the customer and the host; a stray invalid byte becomes
  // U+FFFD rather than failing the whole enrollment.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

engine::Task<Enrollment> requestEnrollment(EnrollmentHttp& http, std::string enrollUrl, std::string customerName,
                                           std::string computerName, std::string platform) {
  std::string body = enrollmentRequestBody(customerName, computerName, platform, makeClientNonce());
  EnrollmentHttp::Headers headers{{"Content-Type", "application/json; charset=utf-8"}, {"accept", "application/json"}};
  auto request = http.post(enrollUrl, std::move(headers), std::move(body));
  const HttpResponse response = co_await std::move(request);
  co_return readEnrollmentResponse(response, enrollUrl);
}

}  // namespace tolmira
