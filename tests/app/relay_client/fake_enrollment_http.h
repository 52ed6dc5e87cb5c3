#pragma once
// Answers the enrollment request from memory and keeps what was asked.

#include <exception>
#include <string>

#include "app/services/relay_client/connection/enrollment_http.h"

namespace tolmira::testing {

class FakeEnrollmentHttp final : public EnrollmentHttp {
 public:
  engine::Task<HttpResponse> post(std::string url, Headers headers, std::string body) override {
    ++requests;
    lastUrl = url;
    lastHeaders = headers;
    lastBody = body;
    if (failure) std::rethrow_exception(failure);
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return HttpResponse(response);
  }

  HttpResponse response{200, "{}"};
  std::exception_ptr failure;
  int requests = 0;
  std::string lastUrl;
  Headers lastHeaders;
  std::string lastBody;
};

}  // namespace tolmira::testing
