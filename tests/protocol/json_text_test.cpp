#include "app/protocol/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

using testing::kSyntaxError;
using testing::outcomeOf;

// An object of `count` members k0..k{count-1}, then `extra` written verbatim.
std::string objectText(int count, const std::string& extra = "") {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    text += i == 0 ? "\"k" : ",\"k";
    text += std::to_string(i);
    text += "\":";
    text += std::to_string(i);
  }
  return text + extra + "}";
}

struct DocumentCase {
  const char* name;
  std::string text;
};
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class ParseJsonTextMatchesLibraryParser : public ::testing::TestWithParam<DocumentCase> {};

// The document must come out exactly as the JSON library's own parser builds
// it: same values, same kinds of number, same member order.
TEST_P(ParseJsonTextMatchesLibraryParser, BuildsTheSameDocument) {
  const std::string& text = GetParam().text;

  const Json ours = parseJsonText(text);
  const Json library = Json::parse(text);

  EXPECT_EQ(ours, library);
  EXPECT_EQ(ours.dump(), library.dump());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonTextMatchesLibraryParser,
    ::testing::Values(
        DocumentCase{"Scalar", "42"},
        DocumentCase{"Mixed", R"({"z":[1,-2,3.5,"s",true,null,{}],"a":{"b":{"c":[[]]}},"m":18446744073709551615})"},
        DocumentCase{"ArrayOfObjects", R"([{"x":1,"x":2},{"y":1},[{"z":{"z":3}}]])"},
        DocumentCase{"RepeatedMemberInSmallObject", R"({"a":1,"b":2,"a":3})"},
        DocumentCase{"ManyMembers", objectText(1000)},
        // Repeats of early and late members once the object is large.
        DocumentCase{"RepeatedMembersInLargeObject", objectText(100, R"(,"k0":"first","k99":"last","k50":{"n":1})")},
        DocumentCase{"RepeatedContainerMember", objectText(40, R"(,"k3":[1,{"k3":2}],"k3":{"a":[]})")},
        DocumentCase{"NestedLargeObjects",
                     objectText(50, std::string(R"(,"in":)").append(objectText(60, R"(,"k1":"x")")))}),
    testing::caseName);

TEST(ParseJsonTextTest, RefusesNestingBeyondTheLimitWithASyntaxError) {
  const std::string text = std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']');

  try {
    (void)parseJsonText(text);
    FAIL() << "accepted";
  } catch (const nlohmann::json::parse_error& error) {
    EXPECT_NE(std::string(error.what()).find("syntax error while parsing value - nesting deeper than 64 levels"),
              std::string::npos)
        << error.what();
  }
}

// A console that cuts a chat line in the middle of an emoji leaves half a
// surrogate pair: valid JSON, but no character. It reads as U+FFFD instead
// of ending the session as invalid data.
TEST(ParseJsonTextTest, ReadsALoneSurrogateEscapeAsTheReplacementCharacter) {
  struct Case {
    std::string text;
    std::string value;
  };
  for (const Case& c : {
           Case{R"(["cut \ud83d"])", "cut \xEF\xBF\xBD"},
           Case{R"(["\ude00 low first"])", "\xEF\xBF\xBD low first"},
           Case{R"(["\ud83d\u0041"])",
                "\xEF\xBF\xBD"
                "A"},
           Case{R"(["\ud83d\ud83d\ude00"])", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
           Case{R"(["\uD83D\uDE00 a whole pair stays"])", "\xF0\x9F\x98\x80 a whole pair stays"},
           Case{R"(["\\ud83d is text after an escaped backslash"])", "\\ud83d is text after an escaped backslash"},
           Case{R"(["a \"quoted\" \ud83d"])", "a \"quoted\" \xEF\xBF\xBD"},
       }) {
    EXPECT_EQ(parseJsonText(c.text).at(0).get<std::string>(), c.value) << c.text;
  }
  EXPECT_EQ(parseJsonText(R"({"\ud83d":1})").begin().key(), "\xEF\xBF\xBD") << "member names too";
  EXPECT_EQ(outcomeOf([] { (void)parseJsonText(R"(["\ud83d)"); }), kSyntaxError) << "a cut string stays an error";
}

TEST(ParseJsonTextTest, ReportsANumberBeyondDoubleAsASyntaxError) {
  EXPECT_EQ(outcomeOf([] { (void)parseJsonText("[-1e400]"); }), kSyntaxError);
}

}  // namespace
}  // namespace tolmira::protocol
