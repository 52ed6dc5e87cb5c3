#pragma once
// Enrollment: one HTTPS POST that registers the customer and returns the
// session, a one-time ticket and the relay's address.

#include <string>

#include "app/services/relay_client/connection/enrollment.h"
#include "app/services/relay_client/connection/enrollment_http.h"
#include "engine/async/task.h"

namespace tolmira {

// 32 bytes from the secure generator as padded base64url (44 characters).
std::string makeClientNonce();

// The compact JSON request body. The feature flags follow the platform: only
// the macOS host offers tuning, H.264, the cursor channel and text clipboard.
std::string enrollmentRequestBody(const std::string& customerName, const std::string& computerName,
                                  const std::string& platform, const std::string& nonce);

// Sends the request to `enrollUrl` and reads the answer. Fails with
// FormatError for a body that is not UTF-8, HttpError "Gateway enrollment
// failed (<status>)" for any status but 200, the parser's syntax error for a
// body that is not JSON, ProtocolException for a body that is not a valid
// enrollment, or the network's own error.
engine::Task<Enrollment> requestEnrollment(EnrollmentHttp& http, std::string enrollUrl, std::string customerName,
                                           std::string computerName, std::string platform);

}  // namespace tolmira
