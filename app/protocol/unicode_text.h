#pragma once
// UTF-8 checks on text from outside and from the customer.

#include <string>
#include <string_view>

namespace tolmira::protocol {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// `text` without leading and trailing Unicode white space (line breaks
// included). Bytes that are not valid UTF-8 count as text and stop the trim.
std::string trimUnicodeWhitespace(std::string_view text);

}  // namespace tolmira::protocol
