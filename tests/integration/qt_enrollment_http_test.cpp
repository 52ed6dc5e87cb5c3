// Enrollment's HTTPS request against hand-written servers that misbehave:
// redirecting, dropping the connection halfway through the body, never
// answering.

#include "app/services/relay_client/connection/qt_enrollment_http.h"

#include <gmock/gmock.h>

#include <QTemporaryDir>
#include <memory>

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/network_errors.h"
#include "engine/qt_scheduler.h"
#include "event_loop_wait.h"
#include "required_peers.h"
#include "scripted_tls_server.h"
#include "test_certificates.h"

namespace tolmira::integration {
namespace {

using namespace std::chrono_literals;

class QtEnrollmentHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = std::make_unique<QTemporaryDir>();
    certificate_ = makeTestCertificate(*directory_, QStringLiteral("enroll"));
    if (certificate_) trustCertificatesFrom(certificate_->certificatePath.toStdString());
  }
  static void TearDownTestSuite() { directory_.reset(); }

  void SetUp() override {
    TOLMIRA_REQUIRE_PEER(certificate_, "the openssl command line is needed to make test certificates");
  }

  // Serves `answer` to every request that arrived whole, noting each request line.
  std::unique_ptr<ScriptedTlsServer> serve(const std::function<void(QSslSocket&, const QByteArray& request)>& answer) {
    return std::make_unique<ScriptedTlsServer>(*certificate_, [this, answer](QSslSocket& c, const QByteArray& request) {
      const qsizetype end = request.indexOf("\r\n\r\n");
      if (end < 0) return true;
      const QByteArray head = request.left(end);
      const qsizetype length = head.toLower().indexOf("content-length:");
      const qsizetype bodyBytes = length < 0 ? 0 : head.mid(length + 15).split('\r').first().trimmed().toLongLong();
      if (request.size() < end + 4 + bodyBytes) return true;
      requestLines.push_back(head.split('\r').first().toStdString());
      answer(c, request);
      return true;
    });
  }

  // The outcome of one POST: "status <n>" or the error's text form.
  std::string post(QtEnrollmentHttp& http, quint16 port, const std::string& path = "/v2/enroll") {
    try {
      const HttpResponse response =
          awaitTask(http.post("https://localhost:" + std::to_string(port) + path,
                              {{"Content-Type", "application/json"}}, R"({"customer_name":"Ada"})"),
                    30s);
      return "status " + std::to_string(response.status) + " " + response.body;
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  static std::unique_ptr<QTemporaryDir> directory_;
  static std::optional<TestCertificate> certificate_;
  engine::QtScheduler scheduler;
  std::vector<std::string> requestLines;
};

std::unique_ptr<QTemporaryDir> QtEnrollmentHttpTest::directory_;
std::optional<TestCertificate> QtEnrollmentHttpTest::certificate_;

// A redirect would post the customer's name to wherever it points, and take
// that place's answer for the gateway's.
TEST_F(QtEnrollmentHttpTest, ARedirectIsNeverFollowed) {
  const auto server = serve([](QSslSocket& c, const QByteArray& request) {
    if (request.startsWith("POST /v2/enroll ")) {
      c.write("HTTP/1.1 307 Temporary Redirect\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
    } else {
      c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    }
  });
  QtEnrollmentHttp http(scheduler);
  EXPECT_EQ(post(http, server->port()), "status 307 ");
  EXPECT_THAT(requestLines, ::testing::ElementsAre("POST /v2/enroll HTTP/1.1"));
}

TEST_F(QtEnrollmentHttpTest, AConnectionLostHalfwayThroughTheBodyIsANetworkFailure) {
  const auto server = serve([](QSslSocket& c, const QByteArray&) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"support_id\":\"1");
    c.flush();
    c.abort();
  });
  QtEnrollmentHttp http(scheduler);
  EXPECT_THAT(post(http, server->port()), ::testing::StartsWith("SocketException: "))
      << "not a JSON syntax error about a body cut short";
}

TEST_F(QtEnrollmentHttpTest, AGatewayThatNeverAnswersFailsAfterTheTimeLimit) {
  const auto server = serve([](QSslSocket&, const QByteArray&) {});
  QtEnrollmentHttp http(scheduler, 300ms);
  EXPECT_EQ(post(http, server->port()), "SocketException: no answer within 300 milliseconds");
  EXPECT_EQ(requestLines.size(), 1u) << "the request itself arrived";
}

TEST_F(QtEnrollmentHttpTest, AnyAnsweredStatusIsHandedOverWithItsBody) {
  const auto server = serve([](QSslSocket& c, const QByteArray&) {
    c.write(
        "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 21\r\n\r\n{\"error\":\"not "
        "found\"}");
  });
  QtEnrollmentHttp http(scheduler);
  EXPECT_EQ(post(http, server->port()), R"(status 404 {"error":"not found"})");
}

// The body is not read beyond what any enrollment answer holds.
TEST_F(QtEnrollmentHttpTest, AnOversizedAnswerIsRefusedBeforeItIsReadWhole) {
  constexpr qsizetype kBody = 4 << 20;
  const auto server = serve([](QSslSocket& c, const QByteArray&) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(kBody) +
            "\r\n\r\n");
    c.write(QByteArray(kBody, ' '));
  });
  QtEnrollmentHttp http(scheduler);
  EXPECT_EQ(post(http, server->port()), "ProtocolException: gateway returned an invalid enrollment response");
}

}  // namespace
}  // namespace tolmira::integration
