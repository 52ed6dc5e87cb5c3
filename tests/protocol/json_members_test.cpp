#include "app/protocol/json_members.h"

#include <gtest/gtest.h>

#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

using testing::outcomeOf;

struct MemberCase {
  const char* name;
  const char* object;
  std::size_t byteLimit;
  const char* expected;  // the value read, or the error message
};
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.name; }

class BoundedStringTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(BoundedStringTest, ReadsOrRejects) {
  const MemberCase& c = GetParam();
  const Json object = Json::parse(c.object);
  std::string value;

  const std::string outcome = outcomeOf([&] { value = _boundedString(object, "name", c.byteLimit); });

  EXPECT_EQ(outcome == testing::kSucceeded ? value : outcome, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedStringTest,
    ::testing::Values(MemberCase{"Plain", R"({"name":"Ada"})", 8, "Ada"},
                      MemberCase{"BlanksAreKeptAndCount", R"({"name":"  "})", 8, "  "},
                      MemberCase{"ExactlyAtLimit", R"({"name":"abcd"})", 4, "abcd"},
                      MemberCase{"OneByteOverLimit", R"({"name":"abcde"})", 4, "name is too long"},
                      // "é" is two bytes: two characters fit a 4-byte limit, not a 3-byte one.
                      MemberCase{"LimitCountsBytesAtLimit", R"({"name":"éé"})", 4, "éé"},
                      MemberCase{"LimitCountsBytesNotCharacters", R"({"name":"éé"})", 3, "name is too long"},
                      MemberCase{"EmptyIsRequiredBeforeLength", R"({"name":""})", 0, "name is required"},
                      MemberCase{"Missing", R"({"other":"x"})", 8, "name is required"},
                      MemberCase{"Number", R"({"name":5})", 8, "name is required"},
                      MemberCase{"Null", R"({"name":null})", 8, "name is required"},
                      MemberCase{"ArrayOfString", R"({"name":["x"]})", 8, "name is required"},
                      MemberCase{"NotAnObject", R"(["name"])", 8, "name is required"}),
    testing::caseName);

TEST(StringMemberTest, HasNoLengthLimit) {
  const Json object = {{"ticket", std::string(100000, 't')}};

  EXPECT_EQ(_string(object, "ticket").size(), 100000u);
}

}  // namespace
}  // namespace tolmira::protocol
