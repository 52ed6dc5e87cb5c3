#include <gmock/gmock.h>

#include <regex>

#include "app/services/relay_client/network_errors.h"
#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

class EnrollmentTest : public RelayClientTest {
 protected:
  TaskProbe<Enrollment> enroll(const std::string& platform = "macos") {
    TaskProbe<Enrollment> probe(client->enroll("Ada Lovelace", "Ada's Mac", platform));
    scheduler.runUntilIdle();
    return probe;
  }
  void answer(int status, const std::string& body) { http_->response = HttpResponse{status, body}; }
};

TEST_F(EnrollmentTest, PostsTheRequestBodyInOrderWithTheJsonHeaders) {
  answer(200, enrollmentResponse().dump());
  ASSERT_FALSE(enroll("macos").failed());

  EXPECT_EQ(http_->lastUrl, "https://gateway.example.test:4052/v2/enroll");
  EXPECT_THAT(http_->lastHeaders,
              ElementsAre(Pair("Content-Type", "application/json; charset=utf-8"), Pair("accept", "application/json")));
  const Json body = Json::parse(http_->lastBody);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("protocol", "role", "customer_name", "platform", "computer_name", "stream_tuning",
                                "video_h264", "video_ack", "cursor_channel", "clipboard_text", "client_nonce"));
  EXPECT_EQ(body["protocol"], "Tolmira.Support/2");
  EXPECT_EQ(body["role"], "client");
  EXPECT_EQ(body["customer_name"], "Ada Lovelace");
  EXPECT_EQ(body["computer_name"], "Ada's Mac");
  EXPECT_EQ(http_->lastBody, body.dump()) << "compact JSON";
}

TEST_F(EnrollmentTest, FeatureFlagsFollowThePlatformAndVideoAckIsAlwaysAsked) {
  struct Case {
    std::string platform;
    bool macos;
  };
  for (const Case& c : {Case{"macos", true}, Case{"linux", false}, Case{"MacOS", false}}) {
    answer(200, enrollmentResponse().dump());
    ASSERT_FALSE(enroll(c.platform).failed());
    const Json body = Json::parse(http_->lastBody);
    EXPECT_EQ(body["platform"], c.platform);
    for (const char* flag : {"stream_tuning", "video_h264", "cursor_channel", "clipboard_text"})
      EXPECT_EQ(body[flag], c.macos) << c.platform << " " << flag;
    EXPECT_EQ(body["video_ack"], true) << c.platform;
  }
}

TEST_F(EnrollmentTest, EveryEnrollmentSendsAFreshPaddedBase64UrlNonce) {
  answer(200, enrollmentResponse().dump());
  ASSERT_FALSE(enroll().failed());
  const std::string first = Json::parse(http_->lastBody)["client_nonce"];
  const auto secondProbe = enroll();
  ASSERT_FALSE(secondProbe.failed()) << secondProbe.errorText();
  const std::string second = Json::parse(http_->lastBody)["client_nonce"];

  const std::regex nonce("^[A-Za-z0-9_-]{43}=$");
  EXPECT_TRUE(std::regex_match(first, nonce)) << first;
  EXPECT_TRUE(std::regex_match(second, nonce)) << second;
  EXPECT_NE(first, second);
}

TEST_F(EnrollmentTest, ReadsEveryFieldOfAValidResponse) {
  Json response = enrollmentResponse();
  response["relay_url"] = "WSS://Relay.Example.Test:4052/v2/relay";
  response["expires_at"] = "2031-05-04T12:30:00+02:00";
  response["video_ack"] = "true";  // a string is not the JSON value true
  response["cursor_channel"] = true;
  response["clipboard_text"] = 17;  // present, and without effect
  answer(200, response.dump());

  const auto probe = enroll();
  ASSERT_FALSE(probe.failed()) << probe.errorText();
  const Enrollment enrollment = probe.get();
  EXPECT_EQ(enrollment.sessionId(), kSessionId);
  EXPECT_EQ(enrollment.ticket(), kTicket);
  EXPECT_EQ(enrollment.relayUrl(), "wss://relay.example.test:4052/v2/relay");
  EXPECT_EQ(isoUtc(enrollment.expiresAt()), "2031-05-04T10:30:00.000Z");
  EXPECT_FALSE(enrollment.videoAck());
  EXPECT_TRUE(enrollment.cursorChannel());
}

// Servers write expiry times in either form of ISO 8601.
TEST_F(EnrollmentTest, ReadsAnExpiryInTheBasicForm) {
  Json response = enrollmentResponse();
  response["expires_at"] = "20310504T103000Z";
  answer(200, response.dump());

  const auto probe = enroll();
  ASSERT_FALSE(probe.failed()) << probe.errorText();
  EXPECT_EQ(isoUtc(probe.get().expiresAt()), "2031-05-04T10:30:00.000Z");
}

struct ResponseCase {
  std::string name;
  std::string key;
  Json value;  // a discarded value removes the member
  std::string outcome;
};

class EnrollmentResponseTest : public EnrollmentTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(EnrollmentResponseTest, ChecksTheResponseInOrder) {
  const ResponseCase& c = GetParam();
  Json response = enrollmentResponse();
  if (c.value.is_discarded()) {
    response.erase(c.key);
  } else {
    response[c.key] = c.value;
  }
  answer(200, response.dump());

  const auto probe = enroll();
  EXPECT_EQ(probe.failed() ? probe.errorText() : "<succeeded>", c.outcome);
}

const std::string kTooLongSession(129, 's');
const std::string kLongestTicket(4096, 't');

INSTANTIATE_TEST_SUITE_P(
    Cases, EnrollmentResponseTest,
    ::testing::Values(
        ResponseCase{"EightDigits", "support_id", "12345678",
                     "ProtocolException: support_id must contain exactly nine digits"},
        ResponseCase{"TenDigits", "support_id", "1234567890",
                     "ProtocolException: support_id must contain exactly nine digits"},
        ResponseCase{"DigitsAndLetter", "support_id", "12345678a",
                     "ProtocolException: support_id must contain exactly nine digits"},
        ResponseCase{"ArabicIndicDigits", "support_id", "١٢٣٤٥٦٧٨٩",
                     "ProtocolException: support_id must contain exactly nine digits"},
        ResponseCase{"SupportIdMissing", "support_id", Json(Json::value_t::discarded),
                     "ProtocolException: support_id is required"},
        ResponseCase{"SupportIdNumber", "support_id", 123456789, "ProtocolException: support_id is required"},
        ResponseCase{"PlainWs", "relay_url", "ws://relay.example.test/v2/relay",
                     "ProtocolException: relay_url must use wss"},
        ResponseCase{"Https", "relay_url", "https://relay.example.test/v2/relay",
                     "ProtocolException: relay_url must use wss"},
        ResponseCase{"CapitalWss", "relay_url", "WSS://relay.example.test/v2/relay", "<succeeded>"},
        ResponseCase{"ExpiryNotADate", "expires_at", "soon", "ProtocolException: expires_at is invalid"},
        ResponseCase{"ExpiryMissing", "expires_at", Json(Json::value_t::discarded),
                     "ProtocolException: expires_at is required"},
        ResponseCase{"SessionIdTooLong", "session_id", kTooLongSession, "ProtocolException: session_id is too long"},
        ResponseCase{"SessionIdEmpty", "session_id", "", "ProtocolException: session_id is required"},
        ResponseCase{"TicketTooLong", "ticket", kLongestTicket + "t", "ProtocolException: ticket is too long"},
        ResponseCase{"LongestTicket", "ticket", kLongestTicket, "<succeeded>"}),
    [](const auto& row) { return row.param.name; });

// The URL parser's own message varies; only the kind is fixed.
TEST_F(EnrollmentTest, AMalformedRelayUrlFailsWithTheUrlParsersError) {
  Json response = enrollmentResponse();
  response["relay_url"] = "wss://relay example/v2";
  answer(200, response.dump());
  const auto probe = enroll();
  EXPECT_THAT(probe.errorText(), ::testing::StartsWith("FormatException: "));
}

TEST_F(EnrollmentTest, AnswersOtherThanAValidJsonObjectWithStatus200Fail) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;
  };
  const std::string valid = enrollmentResponse().dump();
  for (const Case& c : {
           Case{201, valid,
                "HttpException: Gateway enrollment failed (201), uri = https://gateway.example.test:4052/v2/enroll"},
           Case{404, "not here",
                "HttpException: Gateway enrollment failed (404), uri = https://gateway.example.test:4052/v2/enroll"},
           Case{200, "[1, 2]", "ProtocolException: gateway returned an invalid enrollment response"},
           Case{200, "\"text\"", "ProtocolException: gateway returned an invalid enrollment response"},
           Case{200, "{\"support_id\": ", "<syntax error>"},
           Case{200, "\xC3\x28", "FormatException: enrollment response is not valid UTF-8"},
       }) {
    answer(c.status, c.body);
    const auto probe = enroll();
    std::string outcome = probe.errorText();
    if (outcome.find("parse_error") != std::string::npos) outcome = "<syntax error>";
    EXPECT_EQ(outcome, c.outcome) << c.status << " " << c.body;
  }
}

// An enrollment answer is a few hundred bytes; one of any size would be
// parsed whole into memory.
TEST_F(EnrollmentTest, AnAnswerLargerThanAnyEnrollmentIsRefused) {
  Json response = enrollmentResponse();
  response["padding"] = "";
  const std::size_t bare = response.dump().size();
  response["padding"] = std::string(kMaxEnrollmentResponseBytes - bare, 'p');
  answer(200, response.dump());
  EXPECT_EQ(enroll().errorText(), "") << "exactly at the bound";

  response["padding"] = std::string(kMaxEnrollmentResponseBytes - bare + 1, 'p');
  answer(200, response.dump());
  EXPECT_EQ(enroll().errorText(), "ProtocolException: gateway returned an invalid enrollment response");
}

TEST_F(EnrollmentTest, NetworkFailuresReachTheCallerUnchanged) {
  http_->failure = std::make_exception_ptr(TlsHandshakeError("certificate is not trusted"));
  EXPECT_EQ(enroll().errorText(), "HandshakeException: certificate is not trusted");
}

TEST_F(EnrollmentTest, ASyntaxErrorNeverQuotesTheTicketFromTheBody) {
  answer(200, std::string("{\"support_id\":\"123456789\",\"ticket\":\"") + kTicket + "\" \"oops");
  const auto probe = enroll();
  ASSERT_TRUE(probe.failed());
  EXPECT_THAT(probe.errorText(), HasSubstr("parse_error"));
  EXPECT_THAT(probe.errorText(), Not(HasSubstr(kTicket)));
}

TEST_F(EnrollmentTest, UnusableSettingsFailBeforeAnythingIsSent) {
  auto http = std::make_unique<FakeEnrollmentHttp>();
  const FakeEnrollmentHttp& requests = *http;
  auto settingsClient = std::make_unique<WebSocketRelayClient>(
      scheduler, RelaySettings{"http://gateway.example.test:4052/v2/enroll", kOrigin}, std::move(http),
      std::make_unique<FakeConnector>(scheduler));
  TaskProbe<Enrollment> probe(settingsClient->enroll("Ada", "Mac", "macos"));
  scheduler.runUntilIdle();
  EXPECT_EQ(probe.errorText(), "RelaySettingsException: the enrollment URL must be an https URL");
  EXPECT_EQ(requests.requests, 0);
}

}  // namespace
}  // namespace tolmira::testing
