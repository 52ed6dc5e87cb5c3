#include <gmock/gmock.h>

#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

class StreamSettingsEventTest : public RelayClientTest {};

TEST_F(StreamSettingsEventTest, ValidSettingsReachTheSessionAsEffectiveValues) {
  connect();
  receive("stream.configure", {{"profile", "fast"}, {"show_cursor", true}});
  const auto events = log->of<relay_event::StreamSettingsReceived>();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].settings.find("fps")->asInt(), 60);
  EXPECT_EQ(events[0].settings.find("codec")->asString(), "jpeg");
  EXPECT_TRUE(events[0].settings.find("show_cursor")->asBool());
}

}  // namespace
}  // namespace tolmira::testing
