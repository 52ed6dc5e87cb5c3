#pragma once

#include <QLabel>

namespace tolmira {

// A label that shows at most a given number of lines, wrapping at word
// boundaries and ending with an ellipsis when the text needs more. Assistive
// tools get the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ElidedLabel(int maxLines, QWidget* parent = nullptr);

  const QString& fullText() const { return full_; }
  void setFullText(const QString& text);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();

  QString full_;
  int maxLines_;
};

}  // namespace tolmira
