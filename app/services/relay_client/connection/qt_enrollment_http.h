#pragma once
// Enrollment's HTTPS POST over Qt's network access manager. Redirects are
// never followed: the customer's name goes only to the configured endpoint,
// and any answer but 200 fails enrollment.

#include <QNetworkAccessManager>

#include "app/services/relay_client/connection/enrollment_http.h"
#include "app/services/relay_client/connection/network_wait_limit.h"
#include "engine/scheduler.h"

namespace tolmira {

class QtEnrollmentHttp final : public EnrollmentHttp {
 public:
  // A request without a complete answer after `timeLimit` fails with SocketError.
  explicit QtEnrollmentHttp(engine::Scheduler& scheduler, engine::Micros timeLimit = kNetworkWaitLimit)
      : scheduler_(scheduler), timeLimit_(timeLimit) {}
  engine::Task<HttpResponse> post(std::string url, Headers headers, std::string body) override;

 private:
  engine::Scheduler& scheduler_;
  engine::Micros timeLimit_;
  QNetworkAccessManager manager_;
};

}  // namespace tolmira
