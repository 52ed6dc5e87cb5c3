#include "app/ui/elided_label.h"

#include <QEvent>
#include <QTextLayout>

namespace tolmira {

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(maxLines) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  if (text == full_) return;
  full_ = text;
  setAccessibleName(full_);
  relayout();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, fontMetrics().lineSpacing() * maxLines_};
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(full_), fontMetrics().lineSpacing() * maxLines_};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

void ElidedLabel::relayout() {
  const int width = contentsRect().width();
  if (width <= 0) {
    setText(full_);
    return;
  }
  QTextLayout layout(full_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (static_cast<int>(lines.size()) == maxLines_ - 1) {
      // The last line allowed takes the rest of the text, cut short if need be.
      const QString rest = full_.mid(line.textStart()).simplified();
      lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
      break;
    }
    lines.append(full_.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  setText(lines.join(QLatin1Char('\n')));
}

}  // namespace tolmira
