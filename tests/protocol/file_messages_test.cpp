#include "app/protocol/file_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using tolmira::protocol::cleanOutgoingFileName;
using tolmira::protocol::isAcceptableIncomingFileName;
using tolmira::protocol::isSha256Hex;

namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct CleaningCase {
  std::string name;
  std::optional<std::string> announced;  // nullopt: "file name is invalid"
};

}  // namespace

TEST(FileMessagesTest, CleansTheCustomersFileName) {
  const CleaningCase cases[] = {
      {"report.pdf", "report.pdf"},
      {"a:b/c.txt", "a_b_c.txt"},
      {"x\\y*?\"<>|z", "x_y______z"},
      // Control characters become "_" before trimming, so a tab is kept as "_".
      {" \t report.pdf \n", "_ report.pdf _"},
      // Unicode white space is trimmed too (no-break space, ideographic space).
      {"\u00a0photo.jpg\u3000", "photo.jpg"},
      {std::string("a\0b", 3), "a_b"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {repeat("\u20ac", 80), repeat("\u20ac", 80)},  // 240 bytes
      {repeat("\u20ac", 80) + "x", std::nullopt},    // 241 bytes, 81 characters
      {"  " + repeat("a", 240) + "  ", repeat("a", 240)},
      {"bad\xff.txt", std::nullopt},  // not UTF-8: cannot go on the wire
  };
  for (const auto& c : cases) EXPECT_EQ(cleanOutgoingFileName(c.name), c.announced) << '"' << c.name << '"';
}

TEST(FileMessagesTest, AcceptsOnlySafeNamesFromTheTechnician) {
  const std::pair<std::string, bool> cases[] = {
      {"notes.txt", true},
      {" leading blank.txt", true},
      {"...", true},
      {"\u00fcber.txt", true},
      {repeat("a", 240), true},
      {repeat("a", 241), false},
      {"", false},
      {".", false},
      {"..", false},
      {"../etc/passwd", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {"a*b", false},
      {"a?b", false},
      {"a\"b", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x1f"
       "b",
       false},
  };
  for (const auto& [name, acceptable] : cases) EXPECT_EQ(isAcceptableIncomingFileName(name), acceptable) << name;
}

TEST(FileMessagesTest, RecognisesLowerCaseHexDigests) {
  const std::string valid(64, 'a');
  EXPECT_TRUE(isSha256Hex(valid));
  EXPECT_TRUE(isSha256Hex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));
  EXPECT_FALSE(isSha256Hex(std::string(65, 'a')));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "A"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "g"));
  EXPECT_FALSE(isSha256Hex(""));
}
