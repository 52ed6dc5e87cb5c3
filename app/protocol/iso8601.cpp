#include "app/protocol/iso8601.h"

#include <ctime>

namespace tolmira::protocol {
namespace {

using Micros = std::chrono::microseconds;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  bool nextIsDigit() const { return !atEnd() && text_[at_] >= '0' && text_[at_] <= '9'; }
  bool accept(char c) {
    if (atEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Exactly `count` digits as a number.
  std::optional<int> digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!nextIsDigit()) return std::nullopt;
      value = value * 10 + (text_[at_++] - '0');
    }
    return value;
  }
  // One or more digits after a decimal sign, as microseconds (truncated).
  std::optional<std::int64_t> fractionMicros() {
    if (!nextIsDigit()) return std::nullopt;
    std::int64_t micros = 0;
    int taken = 0;
    for (; nextIsDigit(); ++at_) {
      if (taken == 6) continue;  // finer than a microsecond
      micros = micros * 10 + (text_[at_] - '0');
      ++taken;
    }
    for (; taken < 6; ++taken) micros *= 10;
    return micros;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t micros = 0;
};

// [hh[mm[ss[.f]]]] in the basic form, hh[:mm[:ss[.f]]] in the extended one.
std::optional<TimeOfDay> readTime(Reader& in, bool extended) {
  TimeOfDay time;
  const auto hour = in.digits(2);
  if (!hour) return std::nullopt;
  time.hour = *hour;
  const auto next = [&] { return extended ? in.accept(':') : in.nextIsDigit(); };
  if (next()) {
    const auto minute = in.digits(2);
    if (!minute) return std::nullopt;
    time.minute = *minute;
    if (next()) {
      const auto second = in.digits(2);
      if (!second) return std::nullopt;
      time.second = *second;
      if (in.accept('.') || in.accept(',')) {
        const auto micros = in.fractionMicros();
        if (!micros) return std::nullopt;
        time.micros = *micros;
      }
    }
  }
  const bool endOfDay = time.hour == 24 && time.minute == 0 && time.second == 0 && time.micros == 0;
  if ((time.hour > 23 && !endOfDay) || time.minute > 59 || time.second > 59) return std::nullopt;
  return time;
}

// "Z", ±hh, ±hhmm or ±hh:mm as minutes east of UTC.
std::optional<int> readZone(Reader& in) {
  if (in.accept('Z') || in.accept('z')) return 0;
  const int sign = in.accept('+') ? 1 : in.accept('-') ? -1 : 0;
  if (sign == 0) return std::nullopt;
  const auto hours = in.digits(2);
  if (!hours || *hours > 23) return std::nullopt;
  int minutes = 0;
  if (in.accept(':') || in.nextIsDigit()) {
    const auto given = in.digits(2);
    if (!given || *given > 59) return std::nullopt;
    minutes = *given;
  }
  return sign * (*hours * 60 + minutes);
}

using Clock = std::chrono::system_clock;

// The clock counts nanoseconds, so it ends in 2262 and begins in 1677; an
// instant beyond either end (a gateway saying "9999-12-31") is held at that
// end instead of overflowing.
Clock::time_point saturated(std::chrono::sys_time<Micros> when) {
  constexpr auto latest = std::chrono::floor<Micros>(Clock::time_point::max().time_since_epoch());
  constexpr auto earliest = std::chrono::ceil<Micros>(Clock::time_point::min().time_since_epoch());
  if (when.time_since_epoch() >= latest) return Clock::time_point::max();
  if (when.time_since_epoch() <= earliest) return Clock::time_point::min();
  return std::chrono::time_point_cast<Clock::duration>(when);
}

std::optional<std::chrono::system_clock::time_point> localTime(std::chrono::year_month_day date,
                                                               const TimeOfDay& time) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  fields.tm_isdst = -1;  // whatever the zone's rules say for that day
  const std::time_t seconds = std::mktime(&fields);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return saturated(std::chrono::sys_seconds(std::chrono::seconds(seconds)) + Micros(time.micros));
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseIso8601DateTime(std::string_view text) {
  Reader in(text);
  const auto year = in.digits(4);
  if (!year) return std::nullopt;
  const bool extended = in.accept('-');
  const auto month = in.digits(2);
  if (!month || (extended && !in.accept('-'))) return std::nullopt;
  const auto day = in.digits(2);
  if (!day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  if (in.atEnd()) return localTime(date, TimeOfDay{});

  if (!in.accept('T') && !in.accept('t') && !in.accept(' ')) return std::nullopt;
  const auto time = readTime(in, extended);
  if (!time) return std::nullopt;
  if (in.atEnd()) return localTime(date, *time);
  const auto zoneMinutes = readZone(in);
  if (!zoneMinutes || !in.atEnd()) return std::nullopt;

  const auto sinceMidnight = std::chrono::hours(time->hour) + std::chrono::minutes(time->minute) +
                             std::chrono::seconds(time->second) + Micros(time->micros);
  const std::chrono::sys_time<Micros> utc =
      std::chrono::sys_days(date) + sinceMidnight - std::chrono::minutes(*zoneMinutes);
  return saturated(utc);
}

}  // namespace tolmira::protocol
