#include "app/ui/progress_bar_format.h"

namespace tolmira {

QString progressBarFormat(const QString& label) {
  QString shown = label;
  shown.replace(QLatin1Char('%'), QChar(0xFF05));
  return shown + QStringLiteral(" %p%");
}

}  // namespace tolmira
