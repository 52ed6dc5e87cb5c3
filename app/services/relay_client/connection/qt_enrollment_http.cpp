#include "app/services/relay_client/connection/qt_enrollment_http.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "app/protocol/protocol_exception.h"
#include "app/services/relay_client/network_errors.h"

namespace tolmira {
namespace {

struct LaterDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Errors below 200 are the network's; the others name an HTTP status, which
// the caller judges itself.
bool isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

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
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers)
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager_.post(request, QByteArray::fromStdString(body)));
  bool timedOut = false;
  // Stopped as soon as more arrived than any enrollment answer holds, so a
  // gateway cannot fill memory with one.
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&tooLarge, raw = reply.get()] {
    if (tooLarge || raw->bytesAvailable() <= static_cast<qint64>(kMaxEnrollmentResponseBytes)) return;
    tooLarge = true;
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  const engine::TimerPtr limit = scheduler_.startTimer(timeLimit_, [&timedOut, raw = reply.get()] {
    timedOut = true;
    // Queued, so the request ends on a turn of its own and not inside this timer.
    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  auto finished = qCoro(reply.get()).waitForFinished();
  co_await std::move(finished);

  if (timedOut) throw SocketError(noAnswerWithin(timeLimit_));
  if (tooLarge) throw protocol::ProtocolException("gateway returned an invalid enrollment response");
  // Any HTTP answer, whatever its status, is the caller's to judge; a request
  // that got no answer, or lost its connection halfway through the body, is
  // a network failure.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || isTransportError(reply->error())) throwTransportError(*reply);
  co_return HttpResponse{status.toInt(), reply->readAll().toStdString()};
}

}  // namespace tolmira
