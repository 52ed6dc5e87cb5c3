#pragma once
// Error kinds of the network and of parsing outside text. Each has a fixed
// text form "<Kind>: <message>", which the support session splits at the
// first colon when it shows an error.

#include <stdexcept>
#include <string>

namespace tolmira {

// An HTTP answer that is not the expected one.
// Text form: "HttpException: <message>, uri = <uri>".
class HttpError : public std::runtime_error {
 public:
  HttpError(const std::string& message, const std::string& uri)
      : std::runtime_error("HttpException: " + message + ", uri = " + uri), message_(message), uri_(uri) {}
  const std::string& message() const { return message_; }
  const std::string& uri() const { return uri_; }

 private:
  std::string message_;
  std::string uri_;
};

// The network could not be reached or the connection broke.
// Text form: "SocketException: <message>".
class SocketError : public std::runtime_error {
 public:
  explicit SocketError(const std::string& message, const std::string& kind = "SocketException")
      : std::runtime_error(kind + ": " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// TLS could not be established, for example an untrusted certificate.
// Text form: "HandshakeException: <message>".
class TlsHandshakeError : public SocketError {
 public:
  explicit TlsHandshakeError(const std::string& message) : SocketError(message, "HandshakeException") {}
};

// The server answered but refused the WebSocket upgrade.
// Text form: "WebSocketException: <message>".
class WebSocketError : public std::runtime_error {
 public:
  explicit WebSocketError(const std::string& message) : std::runtime_error("WebSocketException: " + message) {}
};

// Text that does not have the expected format, such as a malformed URL or
// bytes that are not UTF-8. Text form: "FormatException: <message>".
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message) : std::runtime_error("FormatException: " + message) {}
};

}  // namespace tolmira
