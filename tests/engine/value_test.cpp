#include "engine/value.h"

#include <gtest/gtest.h>

using engine::Bytes;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

TEST(ValueTest, CopiesAreIndependentAllTheWayDown) {
  Value original = ValueMap{{"list", ValueList{1, "two"}}, {"bytes", Bytes{1, 2, 3}}};
  Value copy = original;
  copy.asMap().find("bytes")->asBytes().push_back(4);
  copy.asMap().set("list", ValueList{});
  EXPECT_EQ(original.asMap().find("bytes")->asBytes().size(), 3u);
  EXPECT_EQ(original.asMap().find("list")->asList().size(), 2u);
}

TEST(ValueTest, MapKeepsFirstInsertionOrder) {
  ValueMap map;
  map.set("b", 1);
  map.set("a", 2);
  map.set("b", 3);  // replacing keeps b first
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(*map.find("b"), Value(3));
}

TEST(ValueTest, IntegersAndRealsAreDifferentValues) {
  EXPECT_NE(Value(2), Value(2.0));
  EXPECT_TRUE(Value(2).isInt());
  EXPECT_TRUE(Value(2.0).isDouble());
  EXPECT_TRUE(Value(nullptr).isNull());
  EXPECT_TRUE(Value().isNull());
}

TEST(ValueTest, BytesCanBeMovedOutWithoutCopy) {
  Bytes bytes(1 << 20, 7);
  const auto* data = bytes.data();
  Value value(std::move(bytes));
  Bytes taken = value.takeBytes();
  EXPECT_EQ(taken.data(), data);
  EXPECT_TRUE(value.asBytes().empty());
}
