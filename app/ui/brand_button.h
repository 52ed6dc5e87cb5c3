#pragma once

#include <QPushButton>
#include <functional>

namespace tolmira {

// The screen's one button style: filled (emphasized) or outlined, 14-point
// or compact 12-point bold caption. Without an action it is disabled. An
// outlined caption too long for its button ends with an ellipsis; assistive
// tools always get the whole caption. Space and Enter press it.
class BrandButton : public QPushButton {
  Q_OBJECT
 public:
  BrandButton(const QString& key, const QString& label, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  void setLabel(const QString& label);
  // None disables the button.
  void setOnPressed(std::function<void()> onPressed);
  bool isFilled() const { return filled_; }
  void setFilled(bool filled);
  void setCompact(bool compact);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshCaption();
  void restyle();
  QSize sizeFor(const QString& caption) const;

  QString label_;
  std::function<void()> onPressed_;
  bool filled_ = false;
  bool compact_ = false;
};

}  // namespace tolmira
