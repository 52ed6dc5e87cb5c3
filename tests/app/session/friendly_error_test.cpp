#include "app/session/friendly_error.h"

#include <gtest/gtest.h>

#include "app/protocol/protocol_exception.h"
#include "app/services/customer_name_store/customer_name_store.h"
#include "app/services/relay_client/network_errors.h"
#include "app/services/state_error.h"
#include "engine/async/timeout_error.h"
#include "engine/channels/channel_errors.h"

namespace {

using tolmira::friendlyErrorText;

struct ErrorCase {
  const char* what;
  std::exception_ptr error;
  std::string shown;
};

void PrintTo(const ErrorCase& error, std::ostream* out) { *out << error.what; }

class FriendlyErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FriendlyErrorTest, TurnsAFailureIntoOneLine) {
  EXPECT_EQ(friendlyErrorText(GetParam().error), GetParam().shown) << GetParam().what;
}

template <typename E>
std::exception_ptr make(E error) {
  return std::make_exception_ptr(std::move(error));
}

// Text of `n` characters; "é" is one character though two UTF-8 bytes.
std::string accented(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "é";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FriendlyErrorTest,
    ::testing::Values(
        ErrorCase{"host reply, trimmed", make(engine::PlatformError("install_first", "  Move it first. \n")),
                  "Move it first."},
        ErrorCase{"host reply without a message falls back to its text form", make(engine::PlatformError("x", "  ")),
                  "PlatformException(x,   , null)"},
        ErrorCase{"state error", make(tolmira::StateError("Allow Accessibility in System Settings, then try again.")),
                  "Allow Accessibility in System Settings, then try again."},
        ErrorCase{"protocol error", make(tolmira::protocol::ProtocolException("message sequence regressed")),
                  "message sequence regressed"},
        ErrorCase{"time-out",
                  make(engine::TimeoutError("Computer details did not respond. Please try Start support again.")),
                  "Computer details did not respond. Please try Start support again."},
        ErrorCase{"argument error", make(tolmira::ArgumentError("Enter your name before starting support.")),
                  "Enter your name before starting support."},
        ErrorCase{"HTTP 404", make(tolmira::HttpError("Gateway enrollment failed (404)", "https://g/v2/enroll")),
                  "The support gateway needs its Mac relay route enabled."},
        ErrorCase{"404 elsewhere than HTTP is not the relay route", make(std::runtime_error("Error: code (404)")),
                  "code (404)"},
        ErrorCase{"socket", make(tolmira::SocketError("Host unreachable")),
                  "Could not reach the secure support gateway. Check your Internet connection and try again."},
        ErrorCase{"TLS", make(tolmira::TlsHandshakeError("unable to get local issuer certificate")),
                  "Could not reach the secure support gateway. Check your Internet connection and try again."},
        ErrorCase{"only the first colon goes", make(std::runtime_error("FormatException: bad: url")), "bad: url"},
        ErrorCase{"no kind at all", make(std::runtime_error("plain words")), "plain words"},
        ErrorCase{"180 characters of two bytes each", make(std::runtime_error("E: " + accented(180))), accented(180)},
        ErrorCase{"181 characters", make(std::runtime_error("E: " + accented(181))),
                  "Support could not start. Please try again."},
        ErrorCase{"not a standard error", make(42), "unknown failure"}));

}  // namespace
