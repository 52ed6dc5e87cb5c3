#pragma once
// The technician's status text, as the customer may read it: one line of at
// most a few hundred characters, shown apart from the session's own status
// line and attributed to the technician, so it can never pass for the
// agent's own word on whether the screen is shared.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmira {

inline constexpr std::size_t kTechnicianNoteMaxCharacters = 300;

// Control characters and line breaks become blanks, runs of blanks one
// space, the ends are trimmed; a longer text is cut to the limit, the last
// character an ellipsis. Only the start of a huge text is looked at.
std::string technicianNoteText(std::string_view text);

}  // namespace tolmira
