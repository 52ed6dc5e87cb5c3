#pragma once

#include <QCheckBox>
#include <QLabel>

namespace tolmira {

// The consent box: a drawn box with a tick, operated with the mouse, Space
// or Enter. Its caption is the label beside it (ConsentText), so the box
// itself announces the short name "Authorize Tolmira Support".
class ConsentCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit ConsentCheckBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& position) const override;
};

// The consent wording beside the box; clicking it works the box.
class ConsentText : public QLabel {
  Q_OBJECT
 public:
  ConsentText(QCheckBox* box, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCheckBox* box_;
};

}  // namespace tolmira
