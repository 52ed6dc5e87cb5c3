#pragma once

#include <QFrame>

class QLabel;

namespace tolmira {

// The band across the top of the window: the logo drawn in white, the line
// "Remote support, made simple." and, at the right, the version label.
class BrandHeader : public QFrame {
  Q_OBJECT
 public:
  explicit BrandHeader(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* logo_;
  QLabel* tagline_;
  QLabel* version_;
};

}  // namespace tolmira
