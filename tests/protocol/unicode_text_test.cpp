#include "app/protocol/unicode_text.h"

#include <gtest/gtest.h>

namespace tolmira::protocol {
namespace {

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  for (const Case& c : {
           Case{" \t\r\n hi there \n", "hi there"},
           Case{"\u00A0\u2003\u3000\u2028text\u205F\u0085", "text"},
           Case{"\u200Bzero width stays\u200B", "\u200Bzero width stays\u200B"},
           Case{" caf\u00E9 ", "caf\u00E9"},
           Case{" \xFF broken \xC3", "\xFF broken \xC3"},
           Case{" \n\t ", ""},
       })
    EXPECT_EQ(trimUnicodeWhitespace(c.text), c.trimmed) << c.text;
}

TEST(UnicodeTextTest, AcceptsOnlyStrictUtf8) {
  EXPECT_TRUE(isValidUtf8("plain \u00E9\u20AC\U0001F600"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xE2\x82"));          // cut short
}

}  // namespace
}  // namespace tolmira::protocol
