#pragma once
// Enrollment's HTTPS POST over Qt's network access manager.

#include <QNetworkAccessManager>

#include "app/services/relay_client/connection/enrollment_http.h"

namespace tolmira {

class QtEnrollmentHttp final : public EnrollmentHttp {
 public:
  engine::Task<HttpResponse> post(std::string url, Headers headers, std::string body) override;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace tolmira
