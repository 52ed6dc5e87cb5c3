#include "app/protocol/input_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "protocol_error.h"

namespace tolmira::protocol::testing {
namespace {

using Json = protocol::Json;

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
        InputCase{"MoveToIntegerCorners", {{"action", "mouseMove"}, {"x", 1}, {"y", 0}}, kSucceeded},
        InputCase{"MoveBeyondRight", {{"action", "mouseMove"}, {"x", 1.0001}, {"y", 0.5}}, kCoordinates},
        InputCase{"MoveBeyondLeft", {{"action", "mouseUp"}, {"x", -0.0001}, {"y", 0.5}}, kCoordinates},
        InputCase{"CoordinateString", {{"action", "mouseMove"}, {"x", "0.5"}, {"y", 0.5}}, kCoordinates},
        InputCase{"CoordinateMissing", {{"action", "mouseDown"}, {"x", 0.5}}, kCoordinates},
        InputCase{"BadCoordinatesBeatBadButton",
                  {{"action", "mouseDown"}, {"x", 2}, {"y", 0}, {"button", "Left"}},
                  kCoordinates},
        InputCase{"DownWithDefaults", {{"action", "mouseDown"}, {"x", 0.25}, {"y", 0.75}}, kSucceeded},
        InputCase{"NullButtonAndCount",
                  {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", nullptr}, {"clickCount", nullptr}},
                  kSucceeded},
        InputCase{"RightTripleClick",
                  {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", "right"}, {"clickCount", 3}},
                  kSucceeded},
        InputCase{"ClickCountFour", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"clickCount", 4}}, kButton},
        InputCase{"ClickCountZero", {{"action", "mouseUp"}, {"x", 0}, {"y", 0}, {"clickCount", 0}}, kButton},
        InputCase{"ClickCountReal", {{"action", "mouseUp"}, {"x", 0}, {"y", 0}, {"clickCount", 2.0}}, kButton},
        InputCase{"ButtonCapitalised", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", "Left"}}, kButton},
        InputCase{"ButtonNumber", {{"action", "mouseDown"}, {"x", 0}, {"y", 0}, {"button", 1}}, kButton},
        InputCase{"ScrollAtLimits", {{"action", "scroll"}, {"dx", 10000}, {"dy", -10000}}, kSucceeded},
        InputCase{"ScrollPastLimit", {{"action", "scroll"}, {"dx", 10000.5}, {"dy", 0}}, kScroll},
        InputCase{"ScrollMissingDy", {{"action", "scroll"}, {"dx", 1}}, kScroll},
        InputCase{"KeyHighest", {{"action", "keyDown"}, {"keyCode", 127}}, kSucceeded},
        InputCase{"KeyTooHigh", {{"action", "keyUp"}, {"keyCode", 128}}, kKey},
        InputCase{"KeyNegative", {{"action", "keyDown"}, {"keyCode", -1}}, kKey},
        InputCase{"KeyReal", {{"action", "keyDown"}, {"keyCode", 12.0}}, kKey},
        InputCase{"KeyHuge", {{"action", "keyDown"}, {"keyCode", 18446744073709551615u}}, kKey},
        InputCase{"ActionUnknown", {{"action", "tap"}}, kAction},
        InputCase{"ActionCase", {{"action", "MouseMove"}, {"x", 0}, {"y", 0}}, kAction},
        InputCase{"ActionMissing", {{"x", 0}, {"y", 0}}, kAction},
        InputCase{
            "ExtraMembersPass", {{"action", "keyUp"}, {"keyCode", 0}, {"timestamp", 17}, {"x", "unused"}}, kSucceeded}),
    caseName);

TEST(CursorPositionTest, MustBeFiniteFractions) {
  EXPECT_EQ(outcomeOf([] { checkCursorPosition(0, 1); }), kSucceeded);
  EXPECT_EQ(outcomeOf([] { checkCursorPosition(1.5, 0.5); }), "cursor position is invalid");
  EXPECT_EQ(outcomeOf([] { checkCursorPosition(0.5, -0.01); }), "cursor position is invalid");
  EXPECT_EQ(outcomeOf([] { checkCursorPosition(std::nan(""), 0.5); }), "cursor position is invalid");
}

}  // namespace
}  // namespace tolmira::protocol::testing
