#pragma once
// Certificate trust of every TLS connection the app makes: the system store,
// plus the certificates of the file named by the standard SSL_CERT_FILE
// variable, which Qt does not read by itself. Verification always stays on.

#include <string>

namespace tolmira {

// Adds the PEM certificates of `pemFile` to the default TLS configuration,
// keeping the system store. Returns how many were new. Fails with
// std::runtime_error when the file holds no readable certificate.
int trustCertificatesFrom(const std::string& pemFile);

// trustCertificatesFrom($SSL_CERT_FILE) when the variable is set and not
// empty; a failure is written as a connection diagnostic line instead of
// stopping the app.
void applyCertificateTrustFromEnvironment();

}  // namespace tolmira
