#pragma once
// Parsing of received JSON text.

#include <cstddef>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// Deepest nesting of arrays and objects accepted in received text. Copying,
// comparing and writing a JSON value recurse once per level, so a hostile
// message nested thousands of levels deep would exhaust the stack later on.
// No message of the protocol comes anywhere near this depth.
inline constexpr std::size_t kMaxJsonNesting = 64;

// Parses `text` as one JSON value, keeping object members in text order; a
// repeated member keeps its first place and takes its last value. An escape
// of half a surrogate pair ("\ud83d" alone, as a console cutting a line in
// the middle of an emoji leaves it) reads as U+FFFD. Every
// rejection is the parser's syntax error (nlohmann::json::parse_error):
// malformed text, invalid UTF-8 in a string, a number too large for a
// double, or nesting deeper than kMaxJsonNesting. Time grows linearly with
// the number of members, however many an object has.
Json parseJsonText(std::string_view text);

}  // namespace tolmira::protocol
