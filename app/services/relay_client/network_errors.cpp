#include "app/services/relay_client/network_errors.h"

namespace tolmira {

HttpError::HttpError(const std::string& message, const std::string& uri)
    : std::runtime_error("HttpException: " + message + ", uri = " + uri), message_(message), uri_(uri) {}

SocketError::SocketError(const std::string& message, const std::string& kind)
    : std::runtime_error(kind + ": " + message), message_(message) {}

}  // namespace tolmira
