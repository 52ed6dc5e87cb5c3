#pragma once
// A file name the technician offered, made safe where it meets the screen and
// the file system. The protocol allows names with characters that mislead
// when shown (DEL, C1 controls, bidirectional overrides that make
// "invoice<RLO>fdp.exe" read "invoiceexe.pdf") or that act when used (a
// leading dot hides the file, a leading dash reads as an option, "%" is a
// directive to a progress bar's format). Such names are still received; only
// their shown and suggested forms are neutralised, each such character
// becoming "_" as in the names the customer sends. Ordinary names pass
// unchanged.

#include <string>
#include <string_view>

namespace tolmira {

// For texts: DEL, C1 controls and bidirectional formatting characters become "_".
std::string shownFileName(std::string_view offered);

// For the save dialog: shownFileName, and a leading "." or "-" becomes "_".
std::string suggestedFileName(std::string_view offered);

// For progress bars, whose format reads "%" sequences: shownFileName with
// each "%" as the fullwidth percent sign, which looks alike and means nothing.
std::string progressFileName(std::string_view name);

}  // namespace tolmira
