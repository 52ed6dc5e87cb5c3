#include "app/protocol/stream_settings.h"

#include <gtest/gtest.h>

#include "protocol_error.h"

namespace tolmira::protocol::testing {
namespace {

struct SettingsCase {
  std::string name;
  Json payload;
  std::string outcome;  // the effective settings as JSON text, or the error
};

std::string settingsOutcome(const Json& payload) {
  std::string effective;
  const std::string outcome = outcomeOf([&] {
    const StreamSettings settings = readStreamSettings(payload);
    effective = settings.effective.dump() + " every " + std::to_string(settings.frameIntervalMicros);
  });
  return outcome == kSucceeded ? effective : outcome;
}

class StreamSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(StreamSettingsTest, CompletesOrRejectsTheSettings) {
  EXPECT_EQ(settingsOutcome(GetParam().payload), GetParam().outcome);
}

constexpr const char* kInvalid = "invalid picture settings";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSettingsTest,
    ::testing::Values(
        SettingsCase{
            "FastDefaults",
            {{"profile", "fast"}, {"show_cursor", true}},
            R"({"profile":"fast","show_cursor":true,"codec":"jpeg","max_width":1440,"max_height":900,"fps":60,"bitrate_mbps":4,"jpeg_quality":65,"queue_depth":3} every 16667)"},
        SettingsCase{
            "BalancedDefaults",
            {{"profile", "balanced"}, {"show_cursor", false}},
            R"({"profile":"balanced","show_cursor":false,"codec":"jpeg","max_width":1920,"max_height":1200,"fps":30,"bitrate_mbps":7,"jpeg_quality":80,"queue_depth":3} every 33334)"},
        SettingsCase{
            "SharpDefaultsFillNulls",
            {{"fps", nullptr}, {"profile", "sharp"}, {"show_cursor", true}, {"codec", nullptr}},
            R"({"fps":30,"profile":"sharp","show_cursor":true,"codec":"jpeg","max_width":2880,"max_height":1800,"bitrate_mbps":12,"jpeg_quality":90,"queue_depth":3} every 33334)"},
        SettingsCase{
            "GivenValuesAndUnknownMembersStay",
            {{"profile", "fast"},
             {"zoom", 2},
             {"show_cursor", true},
             {"codec", "h264"},
             {"max_width", 4096},
             {"max_height", 480},
             {"fps", 5},
             {"bitrate_mbps", 20},
             {"jpeg_quality", 40},
             {"queue_depth", 8}},
            R"({"profile":"fast","zoom":2,"show_cursor":true,"codec":"h264","max_width":4096,"max_height":480,"fps":5,"bitrate_mbps":20,"jpeg_quality":40,"queue_depth":8} every 200000)"},
        SettingsCase{"ProfileMissing", {{"show_cursor", true}}, kInvalid},
        SettingsCase{"ProfileUnknown", {{"profile", "Fast"}, {"show_cursor", true}}, kInvalid},
        SettingsCase{"ShowCursorMissing", {{"profile", "fast"}}, kInvalid},
        SettingsCase{"ShowCursorString", {{"profile", "fast"}, {"show_cursor", "true"}}, kInvalid},
        SettingsCase{"CodecVp8", {{"profile", "fast"}, {"show_cursor", true}, {"codec", "vp8"}}, kInvalid},
        SettingsCase{"Fps61", {{"profile", "fast"}, {"show_cursor", true}, {"fps", 61}}, kInvalid},
        SettingsCase{"FpsReal", {{"profile", "fast"}, {"show_cursor", true}, {"fps", 30.0}}, kInvalid},
        SettingsCase{"WidthTooLarge", {{"profile", "fast"}, {"show_cursor", true}, {"max_width", 4097}}, kInvalid},
        SettingsCase{"HeightTooSmall", {{"profile", "fast"}, {"show_cursor", true}, {"max_height", 479}}, kInvalid},
        SettingsCase{"QueueDepthHuge",
                     {{"profile", "fast"}, {"show_cursor", true}, {"queue_depth", 18446744073709551615u}},
                     kInvalid},
        SettingsCase{"QualityNegative", {{"profile", "fast"}, {"show_cursor", true}, {"jpeg_quality", -80}}, kInvalid}),
    caseName);

}  // namespace
}  // namespace tolmira::protocol::testing
