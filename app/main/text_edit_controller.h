#pragma once
// The text of an input field kept apart from the field itself, so the
// session owns what the customer typed while the screen only shows it, and
// a field that is built again (the chat panel's) finds its text unchanged.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tolmira {

class TextEditController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void clear() { setText(QString()); }

  // Two-way: the field shows the controller's text, and what is typed lands
  // in the controller. The binding ends with either of them.
  void bind(QLineEdit* field);

 signals:
  void textChanged(const QString& text);

 private:
  QString text_;
};

// Where keyboard focus should go for one field; the field may be rebuilt.
class FocusNode {
 public:
  void attach(QWidget* target) { target_ = target; }
  void requestFocus() const {
    if (target_) target_->setFocus(Qt::OtherFocusReason);
  }
  bool hasFocus() const { return target_ && target_->hasFocus(); }

 private:
  QPointer<QWidget> target_;
};

}  // namespace tolmira
