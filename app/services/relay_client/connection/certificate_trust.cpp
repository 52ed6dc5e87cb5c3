#include "app/services/relay_client/connection/certificate_trust.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <cstdlib>
#include <stdexcept>

#include "app/services/relay_client/connection/diagnostics.h"

namespace tolmira {

int trustCertificatesFrom(const std::string& pemFile) {
  const QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(pemFile), QSsl::Pem);
  if (extra.isEmpty()) throw std::runtime_error("no certificate could be read from SSL_CERT_FILE " + pemFile);

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  // Setting a CA list turns off Qt's on-demand loading of the system store,
  // so the system's certificates are listed explicitly.
  QList<QSslCertificate> trusted = configuration.caCertificates();
  for (const QSslCertificate& system : QSslConfiguration::systemCaCertificates())
    if (!trusted.contains(system)) trusted.append(system);
  int added = 0;
  for (const QSslCertificate& certificate : extra) {
    if (trusted.contains(certificate)) continue;
    trusted.append(certificate);
    ++added;
  }
  configuration.setCaCertificates(trusted);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return added;
}

void applyCertificateTrustFromEnvironment() {
  const char* file = std::getenv("SSL_CERT_FILE");
  if (file == nullptr || *file == '\0') return;
  try {
    trustCertificatesFrom(file);
  } catch (const std::exception& error) {
    standardErrorDiagnostics()(connectionDiagnosticLine(error.what(), {}));
  }
}

}  // namespace tolmira
