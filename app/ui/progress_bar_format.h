#pragma once
// The format a progress bar shows for a named piece of work: the name, then
// the percentage.

#include <QString>

namespace tolmira {

// `label` followed by " %p%". QProgressBar reads "%p", "%v" and "%m" anywhere
// in its format and has no escape for "%", so every "%" of the label (a file
// name may hold any) is shown as the full-width "％" (U+FF05) instead.
QString progressBarFormat(const QString& label);

}  // namespace tolmira
