#pragma once
// The one HTTPS request enrollment makes, behind an interface so tests can
// answer it from memory.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/task.h"

namespace tolmira {

// The largest enrollment answer read: a valid one is well under 10 KiB (its
// longest member, the ticket, is at most 4096 bytes).
inline constexpr std::size_t kMaxEnrollmentResponseBytes = std::size_t{256} * 1024;

struct HttpResponse {
  int status = 0;
  std::string body;  // raw bytes as received
};

class EnrollmentHttp {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  virtual ~EnrollmentHttp() = default;
  // POSTs `body` and returns the status and whole body of any HTTP answer.
  // A failure to get an answer at all raises SocketError or TlsHandshakeError;
  // a body longer than kMaxEnrollmentResponseBytes is not read to its end but
  // refused with ProtocolException "gateway returned an invalid enrollment response".
  virtual engine::Task<HttpResponse> post(std::string url, Headers headers, std::string body) = 0;
};

}  // namespace tolmira
