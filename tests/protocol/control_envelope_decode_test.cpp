#include <gtest/gtest.h>

#include <string>

#include "app/protocol/control_envelope.h"
#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

using testing::kSucceeded;
using testing::kSyntaxError;
using testing::outcomeOf;

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `content` as a JSON string literal (no escaping needed by the callers).
std::string jsonString(std::string_view content) {
  std::string text = "\"";
  text += content;
  text += "\"";
  return text;
}

// An envelope text with every member valid except those replaced by the
// caller; a replacement of nullptr leaves the member out.
struct Members {
  const char* v = "2";
  const char* type = R"("chat")";
  const char* sessionId = R"("S1")";
  const char* sequence = "3";
  const char* payload = R"({"text":"hi"})";
};

std::string envelopeText(const Members& m) {
  std::string text = "{";
  const auto add = [&](const char* key, const char* value) {
    if (value == nullptr) return;
    if (text.size() > 1) text += ",";
    text += std::string("\"") + key + "\":" + value;
  };
  add("v", m.v);
  add("type", m.type);
  add("session_id", m.sessionId);
  add("sequence", m.sequence);
  add("payload", m.payload);
  return text + "}";
}

TEST(ControlEnvelopeDecodeTest, ReadsEveryMember) {
  const auto envelope = ControlEnvelope::decode(
      R"({"v":2,"type":"input","session_id":"S1","sequence":7,"payload":{"action":"move","x":0.5,"y":1}})");

  EXPECT_EQ(envelope.type, "input");
  EXPECT_EQ(envelope.sessionId, "S1");
  EXPECT_EQ(envelope.sequence, 7);
  EXPECT_EQ(envelope.payload.dump(), R"({"action":"move","x":0.5,"y":1})");
}

TEST(ControlEnvelopeDecodeTest, KeepsPayloadMemberOrderAndIgnoresExtraMembers) {
  const auto envelope = ControlEnvelope::decode(
      R"({"extra":true,"payload":{"z":1,"a":2,"m":3},"sequence":0,"session_id":"S","type":"t","v":2})");

  EXPECT_EQ(envelope.payload.dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(ControlEnvelopeDecodeTest, KeepsIntegersAndRealsApartInThePayload) {
  const auto envelope = ControlEnvelope::decode(envelopeText({.payload = R"({"i":3,"r":3.0})"}));

  EXPECT_TRUE(envelope.payload["i"].is_number_integer());
  EXPECT_TRUE(envelope.payload["r"].is_number_float());
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::string expected;  // kSucceeded, kSyntaxError or the ProtocolException message
};
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class ControlEnvelopeDecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ControlEnvelopeDecodeCases, EndsAsExpected) {
  EXPECT_EQ(outcomeOf([&] { (void)ControlEnvelope::decode(GetParam().text); }), GetParam().expected);
}

const std::string kVersion = "unsupported protocol version";
const std::string kPayload = "payload must be an object";
const std::string kSequence = "sequence must be a non-negative integer";

// The top-level object is one level, the payload a second; the rest are
// arrays inside the payload.
std::string nestedPayload(int totalLevels) {
  const int arrays = totalLevels - 2;
  std::string text = R"({"a":)";
  text += repeat("[", arrays);
  text += repeat("]", arrays);
  return text + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlEnvelopeDecodeCases,
    ::testing::Values(
        // Not JSON: the parser's own syntax error.
        DecodeCase{"Empty", "", kSyntaxError},  // no value at all
        DecodeCase{"Truncated", R"({"v":2,"type":"chat")", kSyntaxError},
        DecodeCase{"TrailingText", envelopeText({}) + " x", kSyntaxError},
        DecodeCase{"InvalidUtf8InString", envelopeText({.type = "\"ch\xC3\x28t\""}), kSyntaxError},
        // Half a surrogate pair reads as U+FFFD (see json_text_test.cpp).
        DecodeCase{"LoneSurrogateEscape", envelopeText({.type = R"("\ud800")"}), kSucceeded},
        DecodeCase{"RawControlCharacterInString", envelopeText({.type = "\"a\tb\""}), kSyntaxError},
        DecodeCase{"NumberBeyondDouble", envelopeText({.payload = R"({"x":1e999})"}), kSyntaxError},
        DecodeCase{"NestingAtLimit", envelopeText({.payload = nestedPayload(64).c_str()}), kSucceeded},
        DecodeCase{"NestingBeyondLimit", envelopeText({.payload = nestedPayload(65).c_str()}), kSyntaxError},
        DecodeCase{"VeryDeepUnclosed", repeat("[", 200000), kSyntaxError},

        // Not an object.
        DecodeCase{"Array", R"([{"v":2}])", "control message must be a JSON object"},
        DecodeCase{"BareString", R"("chat")", "control message must be a JSON object"},
        DecodeCase{"Null", "null", "control message must be a JSON object"},

        // Version, compared as a number.
        DecodeCase{"VersionReal", envelopeText({.v = "2.0"}), kSucceeded},
        DecodeCase{"VersionExponent", envelopeText({.v = "0.2e1"}), kSucceeded},
        DecodeCase{"VersionMissing", envelopeText({.v = nullptr}), kVersion},
        DecodeCase{"VersionOne", envelopeText({.v = "1"}), kVersion},
        DecodeCase{"VersionNegative", envelopeText({.v = "-2"}), kVersion},
        DecodeCase{"VersionFraction", envelopeText({.v = "2.5"}), kVersion},
        DecodeCase{"VersionString", envelopeText({.v = R"("2")"}), kVersion},
        DecodeCase{"VersionTrue", envelopeText({.v = "true"}), kVersion},
        DecodeCase{"VersionNull", envelopeText({.v = "null"}), kVersion},
        DecodeCase{"VersionCheckedBeforePayload", envelopeText({.v = "3", .payload = "[]"}), kVersion},

        // Payload.
        DecodeCase{"PayloadEmpty", envelopeText({.payload = "{}"}), kSucceeded},
        DecodeCase{"PayloadMissing", envelopeText({.payload = nullptr}), kPayload},
        DecodeCase{"PayloadNull", envelopeText({.payload = "null"}), kPayload},
        DecodeCase{"PayloadArray", envelopeText({.payload = "[]"}), kPayload},
        DecodeCase{"PayloadString", envelopeText({.payload = R"("{}")"}), kPayload},
        DecodeCase{"PayloadNumber", envelopeText({.payload = "1"}), kPayload},
        DecodeCase{"PayloadCheckedBeforeSequence", envelopeText({.sequence = "-1", .payload = "null"}), kPayload},

        // Sequence: a non-negative integer within signed 64 bits.
        DecodeCase{"SequenceZero", envelopeText({.sequence = "0"}), kSucceeded},
        DecodeCase{"SequenceLargest", envelopeText({.sequence = "9223372036854775807"}), kSucceeded},
        DecodeCase{"SequenceMissing", envelopeText({.sequence = nullptr}), kSequence},
        DecodeCase{"SequenceNegative", envelopeText({.sequence = "-1"}), kSequence},
        DecodeCase{"SequenceFraction", envelopeText({.sequence = "1.5"}), kSequence},
        DecodeCase{"SequenceWholeReal", envelopeText({.sequence = "3.0"}), kSequence},
        DecodeCase{"SequenceExponent", envelopeText({.sequence = "1e2"}), kSequence},
        DecodeCase{"SequenceString", envelopeText({.sequence = R"("1")"}), kSequence},
        DecodeCase{"SequenceTrue", envelopeText({.sequence = "true"}), kSequence},
        DecodeCase{"SequenceBeyondSigned64", envelopeText({.sequence = "9223372036854775808"}), kSequence},
        DecodeCase{"SequenceBeyondUnsigned64", envelopeText({.sequence = "18446744073709551616"}), kSequence},
        DecodeCase{"SequenceBelowSigned64", envelopeText({.sequence = "-9223372036854775809"}), kSequence},
        DecodeCase{"SequenceCheckedBeforeType", envelopeText({.type = nullptr, .sequence = "-1"}), kSequence},

        // Type: 1 to 64 UTF-8 bytes.
        DecodeCase{"TypeBlank", envelopeText({.type = R"(" ")"}), kSucceeded},
        DecodeCase{"TypeMissing", envelopeText({.type = nullptr}), "type is required"},
        DecodeCase{"TypeEmpty", envelopeText({.type = R"("")"}), "type is required"},
        DecodeCase{"TypeNumber", envelopeText({.type = "5"}), "type is required"},
        DecodeCase{"Type64Bytes", envelopeText({.type = jsonString(repeat("t", 64)).c_str()}), kSucceeded},
        DecodeCase{"Type65Bytes", envelopeText({.type = jsonString(repeat("t", 65)).c_str()}), "type is too long"},
        // 22 three-byte characters: fewer than 64 characters but 66 bytes.
        DecodeCase{"Type66BytesIn22Characters", envelopeText({.type = jsonString(repeat("€", 22)).c_str()}),
                   "type is too long"},
        DecodeCase{"TypeCheckedBeforeSessionId",
                   envelopeText({.type = jsonString(repeat("t", 65)).c_str(), .sessionId = nullptr}),
                   "type is too long"},

        // Session id: 1 to 128 UTF-8 bytes.
        DecodeCase{"SessionIdMissing", envelopeText({.sessionId = nullptr}), "session_id is required"},
        DecodeCase{"SessionIdEmpty", envelopeText({.sessionId = R"("")"}), "session_id is required"},
        DecodeCase{"SessionId128Bytes", envelopeText({.sessionId = jsonString(repeat("s", 128)).c_str()}), kSucceeded},
        DecodeCase{"SessionId129Bytes", envelopeText({.sessionId = jsonString(repeat("s", 129)).c_str()}),
                   "session_id is too long"}),
    testing::caseName);

}  // namespace
}  // namespace tolmira::protocol
