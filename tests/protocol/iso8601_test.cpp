#include "app/protocol/iso8601.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolmira::protocol {
namespace {

// The UTC instant as text, or "invalid".
std::string utcOf(std::string_view text) {
  const auto when = parseIso8601DateTime(text);
  if (!when) return "invalid";
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when->time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  const auto fraction = ((micros % 1000000) + 1000000) % 1000000;
  return std::string(buffer) + (fraction != 0 ? "." + std::to_string(fraction) : "") + "Z";
}

TEST(Iso8601Test, ReadsTheExtendedAndTheBasicFormWithAnyZone) {
  struct Case {
    const char* text;
    const char* utc;
  };
  for (const Case& c : {
           Case{"2031-05-04T10:30:00Z", "2031-05-04T10:30:00Z"},
           Case{"20310504T103000Z", "2031-05-04T10:30:00Z"},
           Case{"2031-05-04T12:30:00+02:00", "2031-05-04T10:30:00Z"},
           Case{"20310504T123000+0200", "2031-05-04T10:30:00Z"},
           Case{"2031-05-04T05:30:00-05", "2031-05-04T10:30:00Z"},
           Case{"2031-05-04T10:30:00.25Z", "2031-05-04T10:30:00.250000Z"},
           Case{"20310504T103000,123456789Z", "2031-05-04T10:30:00.123456Z"},
           Case{"2031-05-04 10:30Z", "2031-05-04T10:30:00Z"},
           Case{"2031-05-04t10z", "2031-05-04T10:00:00Z"},
           Case{"2028-02-29T23:59:59Z", "2028-02-29T23:59:59Z"},
           Case{"2031-05-04T24:00:00Z", "2031-05-05T00:00:00Z"},
           Case{"2031-05-04T00:30:00+01:00", "2031-05-03T23:30:00Z"},
       }) {
    EXPECT_EQ(utcOf(c.text), c.utc) << c.text;
  }
}

TEST(Iso8601Test, RefusesWhatIsNoDateTime) {
  for (const char* text :
       {"", "soon", "2031-05-04T", "2031-13-01T00:00:00Z", "2031-02-29T00:00:00Z", "2031-05-04T25:00:00Z",
        "2031-05-04T24:00:01Z", "2031-05-04T10:60Z", "2031-05-04T10:30:60Z", "2031-05-04T10:30:00+24:00",
        "2031-05-04T10:30:00+", "2031-05-04T10:30:00.Z", "20310504T10:30:00Z", "2031-05-04T103000Z", "2031-0504T10:30Z",
        "2031-05-04T10:30:00Z ", "2031-05-04T10:30:00 Z", "+2031-05-04T10:30:00Z", "2031-5-4T10:30:00Z"}) {
    EXPECT_EQ(utcOf(text), "invalid") << '"' << text << '"';
  }
}

TEST(Iso8601Test, InstantsBeyondWhatTheClockHoldsStayAtItsEnds) {
  using Clock = std::chrono::system_clock;
  for (const char* text : {"9999-12-31T23:59:59Z", "9999-12-31", "2263-01-01T00:00:00+01:00"})
    EXPECT_EQ(parseIso8601DateTime(text), Clock::time_point::max()) << text;
  for (const char* text : {"0000-01-01T00:00:00Z", "1600-01-01"})
    EXPECT_EQ(parseIso8601DateTime(text), Clock::time_point::min()) << text;
  EXPECT_EQ(utcOf("2261-12-31T23:59:59Z"), "2261-12-31T23:59:59Z") << "the last whole year is exact";
}

// Without a zone the time is the customer's own; TZ is set for this test only.
TEST(Iso8601Test, ATimeWithoutAZoneIsLocalTime) {
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(utcOf("2031-01-15T10:00:00"), "2031-01-15T09:00:00Z");
  EXPECT_EQ(utcOf("20310715T100000"), "2031-07-15T08:00:00Z") << "summer time";
  EXPECT_EQ(utcOf("2031-01-15"), "2031-01-14T23:00:00Z") << "a date alone is its local midnight";
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tolmira::protocol
