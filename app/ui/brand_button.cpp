#include "app/ui/brand_button.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace tolmira {

BrandButton::BrandButton(const QString& key, const QString& label, QWidget* parent)
    : QPushButton(parent), label_(label) {
  setObjectName(key);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  setProperty("filled", false);
  setProperty("compact", false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (onPressed_) {
      auto action = onPressed_;  // the action may replace itself
      action();
    }
  });
  setEnabled(false);
  refreshCaption();
}

void BrandButton::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  refreshCaption();
  updateGeometry();
}

void BrandButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  setEnabled(static_cast<bool>(onPressed_));
}

void BrandButton::setFilled(bool filled) {
  if (filled == filled_) return;
  filled_ = filled;
  setProperty("filled", filled);
  restyle();
  refreshCaption();
}

void BrandButton::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  setProperty("compact", compact);
  restyle();
  refreshCaption();
  updateGeometry();
}

void BrandButton::restyle() {
  style()->unpolish(this);
  style()->polish(this);
  update();
}

QSize BrandButton::sizeFor(const QString& caption) const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = caption;
  const QFontMetrics metrics = fontMetrics();
  const QSize content(metrics.horizontalAdvance(caption), metrics.height());
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

// The whole caption, whatever is shown at the moment.
QSize BrandButton::sizeHint() const { return sizeFor(label_); }

QSize BrandButton::minimumSizeHint() const {
  if (filled_) return sizeHint();
  return sizeFor(QStringLiteral("…"));
}

void BrandButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void BrandButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  refreshCaption();
}

void BrandButton::refreshCaption() {
  setAccessibleName(label_);
  if (filled_) {
    setText(label_);
    return;
  }
  // The room the style leaves for the caption inside this button.
  const int chrome = sizeFor(QString()).width();
  const int room = width() - chrome;
  setText(room > 0 ? fontMetrics().elidedText(label_, Qt::ElideRight, room) : label_);
}

}  // namespace tolmira
