#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>

namespace tolmira::integration {

std::optional<TestCertificate> makeTestCertificate(const QTemporaryDir& directory, const QString& name) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) return std::nullopt;
  TestCertificate made{directory.filePath(name + ".pem"), directory.filePath(name + ".key")};
  QProcess process;
  process.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                          made.keyPath, "-out", made.certificatePath, "-days", "1", "-subj", "/CN=localhost", "-addext",
                          "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
  return made;
}

QSslConfiguration serverConfiguration(const TestCertificate& certificate) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate::fromPath(certificate.certificatePath).value(0));
  QFile key(certificate.keyPath);
  key.open(QIODevice::ReadOnly);
  configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server does not ask for client certificates
  return configuration;
}

}  // namespace tolmira::integration
