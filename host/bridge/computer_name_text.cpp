#include "host/bridge/computer_name_text.h"

#include <array>
#include <string_view>

#include "contract/capability_keys.h"

namespace tolmira::host {
namespace {

// White space and line breaks in UTF-8: the ASCII ones, next line, no-break
// space, the Ogham mark, the typographic spaces, line and paragraph
// separators, the narrow no-break, mathematical and ideographic spaces.
constexpr std::array<std::string_view, 25> kBlanks = {" ",
                                                      "\t",
                                                      "\n",
                                                      "\v",
                                                      "\f",
                                                      "\r",
                                                      "\xC2\x85",
                                                      "\xC2\xA0",
                                                      "\xE1\x9A\x80",
                                                      "\xE2\x80\x80",
                                                      "\xE2\x80\x81",
                                                      "\xE2\x80\x82",
                                                      "\xE2\x80\x83",
                                                      "\xE2\x80\x84",
                                                      "\xE2\x80\x85",
                                                      "\xE2\x80\x86",
                                                      "\xE2\x80\x87",
                                                      "\xE2\x80\x88",
                                                      "\xE2\x80\x89",
                                                      "\xE2\x80\x8A",
                                                      "\xE2\x80\xA8",
                                                      "\xE2\x80\xA9",
                                                      "\xE2\x80\xAF",
                                                      "\xE2\x81\x9F",
                                                      "\xE3\x80\x80"};

std::string_view trimmed(std::string_view text) {
  for (bool changed = true; changed && !text.empty();) {
    changed = false;
    for (std::string_view blank : kBlanks) {
      if (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        changed = true;
      }
      if (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        changed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::string deviceNameFrom(const std::optional<std::string>& stored) {
  const std::string_view name = stored ? trimmed(*stored) : std::string_view();
  return name.empty() ? std::string(contract::capability::kFallbackDeviceName) : std::string(name);
}

}  // namespace tolmira::host
