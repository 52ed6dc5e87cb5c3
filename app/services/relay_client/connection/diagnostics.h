#pragma once
// Connection diagnostics: one line each on standard error, for whoever
// supports the customer later. They never carry the ticket.

#include <functional>
#include <string>
#include <string_view>

namespace tolmira {

inline constexpr std::string_view kConnectionDiagnosticPrefix = "Tolmira Support connection diagnostic: ";

// Receives one finished line, without its line break.
using DiagnosticSink = std::function<void(const std::string& line)>;

// Writes each line to standard error.
DiagnosticSink standardErrorDiagnostics();

// The prefix followed by `detail` as one line: line breaks and other control
// characters in outside text become blanks, and every occurrence of `secret`
// becomes "[redacted]".
std::string connectionDiagnosticLine(std::string_view detail, std::string_view secret);

// `text` with every occurrence of `secret` replaced by "[redacted]".
std::string redact(std::string_view text, std::string_view secret);

}  // namespace tolmira
