#include "app/services/relay_client/connection/qt_enrollment_http.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "app/services/relay_client/network_errors.h"

namespace tolmira {
namespace {

struct LaterDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

[[noreturn]] void throwTransportError(const QNetworkReply& reply) {
  const std::string message = reply.errorString().toStdString();
  switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
      throw TlsHandshakeError(message);
    default:
      throw SocketError(message);
  }
}

}  // namespace

engine::Task<HttpResponse> QtEnrollmentHttp::post(std::string url, Headers headers, std::string body) {
  QNetworkRequest request{QUrl(QString::fromStdString(url))};
  for (const auto& [name, value] : headers)
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager_.post(request, QByteArray::fromStdString(body)));
  auto finished = qCoro(reply.get()).waitForFinished();
  co_await std::move(finished);

  // Any HTTP answer, whatever its status, is the caller's to judge; only a
  // request that got no answer at all is a transport failure.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throwTransportError(*reply);
  co_return HttpResponse{status.toInt(), reply->readAll().toStdString()};
}

}  // namespace tolmira
