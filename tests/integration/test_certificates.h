#pragma once
// Throwaway TLS material for tests that play a server: a self-signed
// certificate for localhost made with the openssl command line, and the
// server side's configuration for it.

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace tolmira::integration {

struct TestCertificate {
  QString certificatePath;
  QString keyPath;
};

// Nothing when the openssl command line is missing or fails.
std::optional<TestCertificate> makeTestCertificate(const QTemporaryDir& directory, const QString& name);

QSslConfiguration serverConfiguration(const TestCertificate& certificate);

}  // namespace tolmira::integration
