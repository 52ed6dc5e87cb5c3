#include "app/services/relay_client/connection/diagnostics.h"

#include <iostream>

namespace tolmira {

DiagnosticSink standardErrorDiagnostics() {
  return [](const std::string& line) { std::cerr << line << std::endl; };
}

std::string redact(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(secret, from)) != std::string_view::npos; from = at + secret.size()) {
    out.append(text.substr(from, at - from));
    out.append("[redacted]");
  }
  out.append(text.substr(from));
  return out;
}

std::string connectionDiagnosticLine(std::string_view detail, std::string_view secret) {
  std::string line(kConnectionDiagnosticPrefix);
  // Close reasons and error texts come from the gateway; they must not be able
  // to start lines of their own.
  for (const char c : redact(detail, secret))
    line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
  return line;
}

}  // namespace tolmira
