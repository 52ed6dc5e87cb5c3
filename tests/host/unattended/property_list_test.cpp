#include "os/files/property_list.h"

#include <gtest/gtest.h>

namespace tolmira::os {
namespace {

TEST(PropertyListTest, WhatIsWrittenReadsBackTheSame) {
  const PropertyList list{PropertyList::Dictionary{
      {"Label", {std::string("a.b")}},
      {"Args", {PropertyList::Array{{std::string("/x & <y> \"z\" 'w'\r\n\tü")}, {std::string("")}}}},
      {"Yes", {true}},
      {"No", {false}},
      {"Number", {std::int64_t{-42}}},
      {"Empty", {PropertyList::Dictionary{}}},
  }};
  const PropertyList back = readXmlPropertyList(writeXmlPropertyList(list));
  ASSERT_TRUE(back.dictionary());
  EXPECT_EQ(back.dictionary()->size(), 6u);
  EXPECT_EQ(*back.find("Label")->string(), "a.b");
  EXPECT_EQ(*back.find("Args")->array()->at(0).string(), "/x & <y> \"z\" 'w'\r\n\tü");
  EXPECT_EQ(*back.find("Args")->array()->at(1).string(), "");
  EXPECT_EQ(*back.find("Yes")->boolean(), true);
  EXPECT_EQ(*back.find("No")->boolean(), false);
  EXPECT_EQ(std::get<std::int64_t>(back.find("Number")->value), -42);
  EXPECT_TRUE(back.find("Empty")->dictionary()->empty());
  EXPECT_EQ(back.find("Missing"), nullptr);
}

TEST(PropertyListTest, TextThatXmlCannotCarryIsRefused) {
  for (const std::string& text : {std::string("a\x01z"), std::string("\xff"), std::string("a\0b", 3)})
    EXPECT_THROW(writeXmlPropertyList({text}), PropertyListError);
}

TEST(PropertyListTest, ReadsTheSystemsOwnLayoutAndEntities) {
  const PropertyList list = readXmlPropertyList(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<!-- a comment -->\n<plist version=\"1.0\"><dict>"
      "<key>A&amp;B</key><string>&lt;&#x41;&#66;<![CDATA[<raw>]]></string></dict></plist>");
  EXPECT_EQ(*list.find("A&B")->string(), "<AB<raw>");
}

TEST(PropertyListTest, WhatIsNotAPropertyListIsRefused) {
  const char* bad[] = {
      "",
      "<plist>",
      "<dict></dict>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>x</string></dict></plist>",
      "<plist><dict><key>a</key><key>b</key></dict></plist>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist><string><b>x</b></string></plist>",
      "<plist><integer>12x</integer></plist>",
      "<plist><integer>99999999999999999999</integer></plist>",
      "<plist><integer></integer></plist>",
      "<plist><true>yes</true></plist>",
      "<plist><date>2024</date></plist>",
      "<plist>text<string>x</string></plist>",
      "<plist><string>x</string></plist><plist/>",
      "<plist><string>&undefined;</string></plist>",
  };
  for (const char* text : bad) EXPECT_THROW(readXmlPropertyList(text), PropertyListError) << text;
  std::string deep = "<plist>";
  for (int i = 0; i < 100; ++i) deep += "<array>";
  EXPECT_THROW(readXmlPropertyList(deep), PropertyListError);
}

}  // namespace
}  // namespace tolmira::os
