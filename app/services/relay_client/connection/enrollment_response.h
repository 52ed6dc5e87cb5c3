#pragma once
// Reads the gateway's answer to the enrollment request: size, encoding,
// status, JSON and the enrollment itself, in that order.

#include <string>

#include "app/services/relay_client/connection/enrollment.h"
#include "app/services/relay_client/connection/enrollment_http.h"

namespace tolmira {

// The enrollment in `response`. Fails with ProtocolException for a body over
// kMaxEnrollmentResponseBytes or one that is not a valid enrollment,
// FormatError for a body that is not UTF-8, HttpError "Gateway enrollment
// failed (<status>)" (carrying `enrollUrl`) for any status but 200, or the
// JSON parser's syntax error, which quotes none of the body.
Enrollment readEnrollmentResponse(const HttpResponse& response, const std::string& enrollUrl);

}  // namespace tolmira
