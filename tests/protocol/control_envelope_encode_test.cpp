#include <gtest/gtest.h>

#include "app/protocol/control_envelope.h"
#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

TEST(ControlEnvelopeEncodeTest, WritesCompactMembersInWireOrder) {
  const ControlEnvelope envelope("chat", "S1", 3, Json{{"text", "hi"}});

  EXPECT_EQ(envelope.encode(), R"({"v":2,"type":"chat","session_id":"S1","sequence":3,"payload":{"text":"hi"}})");
}

TEST(ControlEnvelopeEncodeTest, ToJsonPutsVersionFirstAsAnInteger) {
  const Json wire = ControlEnvelope("status", "S1", 0, Json::object()).toJson();

  ASSERT_EQ(wire.size(), 5u);
  EXPECT_EQ(wire.begin().key(), "v");
  EXPECT_TRUE(wire["v"].is_number_integer());
  EXPECT_EQ(wire["payload"], Json::object());
}

TEST(ControlEnvelopeEncodeTest, WritesPayloadUnchangedInInsertionOrder) {
  Json payload = Json::object();
  payload["z"] = 1;
  payload["a"] = 2.0;
  payload["m"] = Json::array({true, nullptr, "x"});

  const std::string text = ControlEnvelope("input", "S1", 9, payload).encode();

  EXPECT_EQ(text, R"({"v":2,"type":"input","session_id":"S1","sequence":9,)"
                  R"("payload":{"z":1,"a":2.0,"m":[true,null,"x"]}})");
}

TEST(ControlEnvelopeEncodeTest, DecodesBackToTheSameEnvelope) {
  const ControlEnvelope original("file.offer", "Ségolène", 9223372036854775807,
                                 Json{{"id", "abc"}, {"size", 10}, {"ratio", 0.1}, {"name", "a \"b\"\n"}});

  const ControlEnvelope decoded = ControlEnvelope::decode(original.encode());

  EXPECT_EQ(decoded.type, original.type);
  EXPECT_EQ(decoded.sessionId, original.sessionId);
  EXPECT_EQ(decoded.sequence, original.sequence);
  EXPECT_EQ(decoded.payload, original.payload);
  EXPECT_EQ(decoded.payload.dump(), original.payload.dump());
}

// A text frame must carry UTF-8; a string of arbitrary bytes is refused
// before anything could be sent.
TEST(ControlEnvelopeEncodeTest, RefusesStringsThatAreNotUtf8) {
  const ControlEnvelope envelope("chat", "S1", 1, Json{{"text", "caf\xE9"}});

  EXPECT_EQ(testing::outcomeOf([&] { (void)envelope.encode(); }), "control message is not valid UTF-8");
}

}  // namespace
}  // namespace tolmira::protocol
