#include "app/main/text_edit_controller.h"

namespace tolmira {

void TextEditController::setText(const QString& text) {
  // A field cut to its length limit may end in half a character (the first
  // of a surrogate pair); that half cannot be shown or sent, so it goes.
  QString whole = text;
  if (!whole.isEmpty() && whole.back().isHighSurrogate()) whole.chop(1);
  if (whole == text_) {
    if (whole != text) emit textChanged(text_);  // put the field right again
    return;
  }
  text_ = whole;
  emit textChanged(text_);
}

void TextEditController::bind(QLineEdit* field) {
  field->setText(text_);
  connect(field, &QLineEdit::textChanged, this, &TextEditController::setText);
  connect(this, &TextEditController::textChanged, field, [field](const QString& text) {
    if (field->text() != text) field->setText(text);
  });
}

}  // namespace tolmira
