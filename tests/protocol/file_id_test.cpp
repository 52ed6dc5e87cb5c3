#include "app/protocol/file_id.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

struct FileIdCase {
  const char* name;
  std::string id;
  bool valid;
};
void PrintTo(const FileIdCase& c, std::ostream* out) { *out << c.name; }

class FileIdTest : public ::testing::TestWithParam<FileIdCase> {};

TEST_P(FileIdTest, AcceptsExactly32Base64UrlCharacters) { EXPECT_EQ(isValidFileId(GetParam().id), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FileIdTest,
    ::testing::Values(FileIdCase{"WholeAlphabet", "ABCXYZabcxyz0189-_ABCXYZabcxyz01", true},
                      FileIdCase{"Empty", "", false}, FileIdCase{"TooShort", std::string(31, 'a'), false},
                      FileIdCase{"TooLong", std::string(33, 'a'), false},
                      FileIdCase{"Plus", std::string(31, 'a') + "+", false},
                      FileIdCase{"Slash", std::string(31, 'a') + "/", false},
                      FileIdCase{"Padding", std::string(31, 'a') + "=", false},
                      FileIdCase{"EmbeddedNul", std::string(31, 'a') + std::string(1, '\0'), false},
                      FileIdCase{"HighByte", std::string(31, 'a') + "\xE9", false}),
    testing::caseName);

}  // namespace
}  // namespace tolmira::protocol
