// A named progress bar shows the name as it is, whatever "%" codes a file
// name holds, followed by the percentage.

#include "app/ui/progress_bar_format.h"

#include <gtest/gtest.h>

#include <QProgressBar>

namespace tolmira {
namespace {

TEST(ProgressBarFormatTest, ShowsTheNameLiterallyAndThenThePercentage) {
  struct Case {
    const char* label;
    const char* shown;
  };
  const Case cases[] = {
      {"Preparing report.pdf\u2026", "Preparing report.pdf\u2026 50%"},
      {"Preparing 100%p.txt\u2026", "Preparing 100\uFF05p.txt\u2026 50%"},
      {"Preparing a%v b%m.txt\u2026", "Preparing a\uFF05v b\uFF05m.txt\u2026 50%"},
      {"%p%v%m%%", "\uFF05p\uFF05v\uFF05m\uFF05\uFF05 50%"},
  };
  for (const Case& c : cases) {
    QProgressBar bar;
    bar.setRange(0, 1000);
    bar.setValue(500);
    bar.setFormat(progressBarFormat(QString::fromUtf8(c.label)));
    EXPECT_EQ(bar.text(), QString::fromUtf8(c.shown)) << c.label;
  }
}

}  // namespace
}  // namespace tolmira
