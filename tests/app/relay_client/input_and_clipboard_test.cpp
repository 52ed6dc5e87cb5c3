#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "app/protocol/protocol_exception.h"
#include "app/services/relay_client/clipboard_messages.h"
#include "app/services/relay_client/input_validation.h"
#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using ::testing::ElementsAre;

const std::string kRequestId = "0123456789abcdefABCDEF_-ghijklmn";

template <typename Operation>
std::string outcomeOf(Operation&& operation) {
  try {
    operation();
    return "ok";
  } catch (const protocol::ProtocolException& error) {
    return error.message();
  }
}

struct InputCase {
  std::string name;
  Json record;
  std::string outcome;
};

class InputValidationTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputValidationTest, ChecksTheActionAndItsMembers) {
  const Json& record = GetParam().record;
  EXPECT_EQ(outcomeOf([&] { EXPECT_EQ(validatedInput(record), record) << "passed on unchanged"; }), GetParam().outcome);
}

constexpr const char* kCoordinates = "invalid pointer coordinates";
constexpr const char* kButton = "invalid pointer button or click count";
constexpr const char* kScroll = "invalid scroll amount";
constexpr const char* kKey = "invalid key code";
constexpr const char* kAction = "unsupported input action";

INSTANTIATE_TEST_SUITE_P(
    Cases, InputValidationTest,
    ::testing::Values(
        InputCase{"MoveToIntegerCorners", {{"action", "mouseMove"}, {"x", 1}, {"y", 0}}, "ok"},
        InputCase{"MoveBeyondRight", {{"action", "mouseMove"}, {"x", 1.0001}, {"y", 0.5}}, kCoordinates},
        InputCase{"MoveBeyondLeft", {{"action", "mouseUp"}, {"x", -0.0001}, {"y", 0.5}}, kCoordinates},
        InputCase{"CoordinateString", {{"action", "mouseMove"}, {"x", "0.5"}, {"y", 0.5}}, kCoordinates},
        InputCase{"CoordinateMissing", {{"action", "mouseDown"}, {"x", 0.5}}, kCoordinates},
        InputCase{"BadCoordinatesBeatBadButton",
                  {{"action", "mouseDown"}, {"x", 2}, {"y", 0}, {"button", "Left"}},
                  kCoordinates},
        InputCase{"DownWithDefaults", {{"action", "mouseDown"}, {"x", 0.25}, {"y", 0.75}}, "ok"},
        InputCase{"NullButtonAndCount",
                  {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", nullptr}, {"clickCount", nullptr}},
                  "ok"},
        InputCase{"RightTripleClick",
                  {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", "right"}, {"clickCount", 3}},
                  "ok"},
        InputCase{"ClickCountFour", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"clickCount", 4}}, kButton},
        InputCase{"ClickCountZero", {{"action", "mouseUp"}, {"x", 0}, {"y", 0}, {"clickCount", 0}}, kButton},
        InputCase{"ClickCountReal", {{"action", "mouseUp"}, {"x", 0}, {"y", 0}, {"clickCount", 2.0}}, kButton},
        InputCase{"ButtonCapitalised", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", "Left"}}, kButton},
        InputCase{"ButtonNumber", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", 1}}, kButton},
        InputCase{"ScrollAtLimits", {{"action", "scroll"}, {"dx", 10000}, {"dy", -10000}}, "ok"},
        InputCase{"ScrollPastLimit", {{"action", "scroll"}, {"dx", 10000.5}, {"dy", 0}}, kScroll},
        InputCase{"ScrollMissingDy", {{"action", "scroll"}, {"dx", 1}}, kScroll},
        InputCase{"KeyHighest", {{"action", "keyDown"}, {"keyCode", 127}}, "ok"},
        InputCase{"KeyTooHigh", {{"action", "keyUp"}, {"keyCode", 128}}, kKey},
        InputCase{"KeyNegative", {{"action", "keyDown"}, {"keyCode", -1}}, kKey},
        InputCase{"KeyReal", {{"action", "keyDown"}, {"keyCode", 12.0}}, kKey},
        InputCase{"KeyHuge", {{"action", "keyDown"}, {"keyCode", 18446744073709551615u}}, kKey},
        InputCase{"ActionUnknown", {{"action", "tap"}}, kAction},
        InputCase{"ActionCase", {{"action", "MouseMove"}, {"x", 0}, {"y", 0}}, kAction},
        InputCase{"ActionMissing", {{"x", 0}, {"y", 0}}, kAction},
        InputCase{"ExtraMembersPass", {{"action", "keyUp"}, {"keyCode", 0}, {"timestamp", 17}, {"x", "unused"}}, "ok"}),
    [](const auto& row) { return row.param.name; });

TEST(ClipboardMessagesTest, RequestsNeedAValidIdAndTypedMembers) {
  EXPECT_EQ(outcomeOf([] { readClipboardRead({{"id", kRequestId}, {"copy_selection", false}}); }), "ok");
  EXPECT_EQ(outcomeOf([] {
              readClipboardRead({{"id", kRequestId}, {"copy_selection", "true"}});
            }),
            "invalid clipboard read request");
  EXPECT_EQ(outcomeOf([] { readClipboardRead({{"id", kRequestId}}); }), "invalid clipboard read request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardRead({{"id", "0123456789abcdefABCDEF+-ghijklmn"}, {"copy_selection", true}});
            }),
            "invalid clipboard read request");

  const std::string limit(65536, 'x');
  EXPECT_EQ(outcomeOf([&] { readClipboardWrite({{"id", kRequestId}, {"text", limit}, {"paste", true}}); }), "ok");
  EXPECT_EQ(outcomeOf([&] {
              readClipboardWrite({{"id", kRequestId}, {"text", limit + "x"}, {"paste", true}});
            }),
            "invalid clipboard write request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardWrite({{"id", kRequestId}, {"text", "t"}});
            }),
            "invalid clipboard write request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardWrite({{"id", kRequestId.substr(1)}, {"text", "t"}, {"paste", false}});
            }),
            "invalid clipboard write request");
}

TEST(ClipboardMessagesTest, ResultsMustBeConsistent) {
  struct Case {
    std::string id;
    bool ok;
    std::string code;
    std::string outcome;
  };
  for (const Case& c : {Case{kRequestId, true, "ok", "ok"}, Case{kRequestId, false, "too_large", "ok"},
                        Case{kRequestId, false, "ok", "clipboard result is invalid"},
                        Case{kRequestId, true, "unavailable", "clipboard result is invalid"},
                        Case{kRequestId, false, "failed", "clipboard result is invalid"},
                        Case{"short", true, "ok", "clipboard result is invalid"}})
    EXPECT_EQ(outcomeOf([&] { clipboardResultPayload(c.id, c.ok, c.code); }), c.outcome) << c.code << " " << c.ok;
}

class ClipboardAndCursorSendTest : public RelayClientTest {};

TEST_F(ClipboardAndCursorSendTest, AnswersGoOutWithTheirMembersInOrder) {
  connect();
  engine::testing::runTask(scheduler, client->sendClipboardData(kRequestId, std::string(65536, 'c')));
  engine::testing::runTask(scheduler, client->sendClipboardResult(kRequestId, false, "write_failed"));

  const auto data = sentOfType("clipboard.data");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["payload"].dump(), R"({"id":")" + kRequestId + R"(","text":")" + std::string(65536, 'c') + "\"}");
  const auto result = sentOfType("clipboard.result");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]["payload"].dump(), R"({"id":")" + kRequestId + R"(","ok":false,"code":"write_failed"})");

  TaskProbe<void> tooLarge(client->sendClipboardData(kRequestId, std::string(65537, 'c')));
  EXPECT_EQ(tooLarge.errorText(), "ProtocolException: clipboard text is larger than 64 KiB");
  TaskProbe<void> badId(client->sendClipboardResult("x", true, "ok"));
  EXPECT_EQ(badId.errorText(), "ProtocolException: clipboard result is invalid");
  EXPECT_EQ(connector_->latest().sentTexts.size(), 3u) << "rejected arguments send nothing";
}

TEST_F(ClipboardAndCursorSendTest, CursorPositionsGoOutOnlyToAPresentTechnicianOnAGrantedChannel) {
  connect();
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 7, -3));  // no technician: silently nothing
  receive("technician.connected");
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 1, 0.5));
  TaskProbe<void> outside(client->sendCursorPosition(true, 1.5, 0.5));
  TaskProbe<void> notFinite(client->sendCursorPosition(true, std::nan(""), 0.5));

  EXPECT_EQ(outside.errorText(), "ProtocolException: cursor position is invalid");
  EXPECT_EQ(notFinite.errorText(), "ProtocolException: cursor position is invalid");
  const auto sent = sentOfType("cursor.position");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["payload"].dump(), R"({"x":1.0,"y":0.5,"visible":true})");

  connect(enrollment(/*videoAck=*/true, /*cursorChannel=*/false));
  receive("technician.connected");
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 0.5, 0.5));
  EXPECT_TRUE(sentOfType("cursor.position").empty()) << "the channel was not granted";
}

}  // namespace
}  // namespace tolmira::testing
