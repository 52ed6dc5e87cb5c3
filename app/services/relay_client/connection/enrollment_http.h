#pragma once
// The one HTTPS request enrollment makes, behind an interface so tests can
// answer it from memory.

#include <string>
#include <utility>
#include <vector>

#include "engine/async/task.h"

namespace tolmira {

struct HttpResponse {
  int status = 0;
  std::string body;  // raw bytes as received
};

class EnrollmentHttp {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  virtual ~EnrollmentHttp() = default;
  // POSTs `body` and returns the status and whole body of any HTTP answer.
  // A failure to get an answer at all raises SocketError or TlsHandshakeError.
  virtual engine::Task<HttpResponse> post(std::string url, Headers headers, std::string body) = 0;
};

}  // namespace tolmira
