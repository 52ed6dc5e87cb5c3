#pragma once
// ISO 8601 date-times as servers write them, for the expiry of an enrollment.

#include <chrono>
#include <optional>
#include <string_view>

namespace tolmira::protocol {

// The instant `text` names, or nothing when it is not an ISO 8601 date-time.
// Read: the extended form ("2031-05-04T10:30:00Z") and the basic form
// ("20310504T103000Z"), each throughout; "T", "t" or a blank between date and
// time; minutes and seconds may be left out; a fraction of a second after
// "." or ","; the zone "Z", ±hh, ±hhmm or ±hh:mm. A time without a zone, and
// a date alone (its midnight), are local time. Fields out of range, such as
// February 30 or 25:00, are refused; 24:00 is the end of its day.
std::optional<std::chrono::system_clock::time_point> parseIso8601DateTime(std::string_view text);

}  // namespace tolmira::protocol
