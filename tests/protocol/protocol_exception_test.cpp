#include "app/protocol/protocol_exception.h"

#include <gtest/gtest.h>

namespace tolmira::protocol {
namespace {

TEST(ProtocolExceptionTest, TextFormIsKindNameColonMessage) {
  const ProtocolException error("file ID is invalid");

  EXPECT_EQ(error.message(), "file ID is invalid");
  EXPECT_STREQ(error.what(), "ProtocolException: file ID is invalid");
}

TEST(ProtocolExceptionTest, IsCaughtAsAStandardRuntimeError) {
  try {
    throw ProtocolException("payload must be an object");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ProtocolException: payload must be an object");
    return;
  }
  FAIL() << "not caught as std::runtime_error";
}

}  // namespace
}  // namespace tolmira::protocol
