#include "app/main/text_edit_controller.h"

namespace tolmira {

void TextEditController::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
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
