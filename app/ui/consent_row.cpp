#include "app/ui/consent_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/screen_style.h"

namespace tolmira {

namespace {
constexpr int kBox = 22;
constexpr int kFocusRing = 3;
}  // namespace

ConsentCheckBox::ConsentCheckBox(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QSize ConsentCheckBox::sizeHint() const { return {kBox + 2 * kFocusRing, kBox + 2 * kFocusRing}; }

bool ConsentCheckBox::hitButton(const QPoint& position) const { return rect().contains(position); }

void ConsentCheckBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
    click();
    event->accept();
    return;
  }
  QCheckBox::keyPressEvent(event);
}

void ConsentCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(kFocusRing + 1, kFocusRing + 1, kBox - 2, kBox - 2);
  const bool enabled = isEnabled();
  const QColor brand = screen_style::kBrandBlue;
  if (hasFocus()) {
    painter.setPen(QPen(QColor(brand.red(), brand.green(), brand.blue(), 90), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), 7, 7);
  }
  if (isChecked()) {
    const QColor fill = enabled ? brand : QColor(0x9D, 0xB0, 0xC8);
    painter.setPen(QPen(fill, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 5, 5);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.53);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.71);
    tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  } else {
    painter.setPen(QPen(enabled ? QColor(0x7D, 0x90, 0xA8) : QColor(0xD0, 0xD8, 0xE4), 2));
    painter.setBrush(enabled ? QColor(Qt::white) : QColor(0xF3, 0xF6, 0xFA));
    painter.drawRoundedRect(box, 5, 5);
  }
}

ConsentText::ConsentText(QCheckBox* box, QWidget* parent) : QLabel(parent), box_(box) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  setBuddy(box);
}

void ConsentText::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(event->position().toPoint())) {
    box_->setFocus(Qt::MouseFocusReason);
    box_->click();
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace tolmira
