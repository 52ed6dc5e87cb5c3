#include <gtest/gtest.h>

#include <QString>

#include "app/services/customer_name_store/customer_name_store.h"

namespace {

using tolmira::normalizeCustomerName;

struct NameCase {
  const char* what;
  std::string input;
  std::string expected;
};

class NormalizeCustomerNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NormalizeCustomerNameTest, GivesTheOneFormEveryNameTakes) {
  EXPECT_EQ(normalizeCustomerName(GetParam().input), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeCustomerNameTest,
    ::testing::Values(NameCase{"plain", "Ada Lovelace", "Ada Lovelace"},
                      NameCase{"pasted with tabs and line breaks", "  Ada\t\tLove\r\nlace \n", "Ada Love lace"},
                      NameCase{"only blanks and control characters", std::string(" \t\x01\x7f\n ", 6), ""},
                      NameCase{"a NUL inside", std::string("Ada\0Byron", 9), "Ada Byron"},
                      NameCase{"no-break and ideographic spaces", "Ada\u00a0\u3000Byron", "Ada Byron"},
                      NameCase{"byte-order mark at the ends", "\ufeffAda\ufeff", "Ada"},
                      NameCase{"another script", "  Лев   Толстой ", "Лев Толстой"},
                      NameCase{"right to left", "\u0645\u062d\u0645\u062f  \u0639\u0644\u064a",
                               "\u0645\u062d\u0645\u062f \u0639\u0644\u064a"},
                      NameCase{"exactly 80", std::string(80, 'a'), std::string(80, 'a')},
                      NameCase{"100 letters keep the first 80", std::string(100, 'b'), std::string(80, 'b')},
                      NameCase{"a cut leaves the trailing space", std::string(79, 'c') + " d" + std::string(10, 'e'),
                               std::string(79, 'c') + " "},
                      NameCase{"an emoji across the cut goes whole", std::string(79, 'f') + "\U0001F600",
                               std::string(79, 'f')},
                      NameCase{"emoji count two units each", "\U0001F600\U0001F601", "\U0001F600\U0001F601"},
                      NameCase{"bytes that are not UTF-8 become replacement characters", "Ada\xff", "Ada\ufffd"}));

TEST(NormalizeCustomerNameLimits, AVeryLongNameOfAnyScriptComesBackValidAndShort) {
  std::string huge;
  for (int i = 0; i < 200000; ++i) huge += (i % 3 == 0) ? "\U0001F600" : (i % 3 == 1 ? "\u0416" : " \t");
  const std::string name = normalizeCustomerName(huge);
  const QString decoded = QString::fromStdString(name);
  EXPECT_LE(decoded.size(), 80);
  EXPECT_EQ(decoded.toStdString(), name) << "the result is valid UTF-8";
  EXPECT_FALSE(decoded.isEmpty());
}

}  // namespace
