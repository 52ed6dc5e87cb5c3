#include "app/ui/brand_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/session/support_texts.h"
#include "app/ui/screen_style.h"
#include "app/ui/support_screen.h"

namespace tolmira {

namespace {

constexpr int kLogoHeight = 36;

// The logo asset, whatever its colours, as a white silhouette at full resolution.
QImage whiteLogo() {
  QImage logo =
      QImage(QStringLiteral(":/assets/tolmira-logo.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (logo.isNull()) return logo;
  QPainter painter(&logo);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(logo.rect(), Qt::white);
  return logo;
}

// Draws the logo smoothly scaled to its height on any screen.
class LogoMark : public QWidget {
 public:
  explicit LogoMark(QWidget* parent) : QWidget(parent), logo_(whiteLogo()) {
    setObjectName(QStringLiteral("brand-logo"));
    setAccessibleName(QStringLiteral("Tolmira Support"));
    const int width = logo_.isNull() ? 0 : kLogoHeight * logo_.width() / logo_.height();
    setFixedSize(width, kLogoHeight);
  }
  bool hasLogo() const { return !logo_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (logo_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(rect(), logo_);
  }

 private:
  QImage logo_;
};

}  // namespace

BrandHeader::BrandHeader(QWidget* parent) : QFrame(parent), tagline_(new QLabel(this)), version_(new QLabel(this)) {
  setObjectName(support_key::kBrandHeader);
  setFixedHeight(screen_style::kHeaderHeight);
  setAccessibleName(QStringLiteral("Tolmira Support"));

  auto* mark = new LogoMark(this);
  logo_ = mark;
  QWidget* brandName = mark;
  if (!mark->hasLogo()) {
    auto* wordmark = new QLabel(QStringLiteral("Tolmira Support"), this);
    wordmark->setObjectName(QStringLiteral("brand-wordmark"));
    brandName = wordmark;
  }
  tagline_->setObjectName(QStringLiteral("brand-tagline"));
  tagline_->setText(QString::fromUtf8(support_text::kTagline));
  version_->setObjectName(support_key::kAppVersion);
  version_->setText(QString::fromUtf8(support_text::kVersion));

  auto* brand = new QVBoxLayout;
  brand->setSpacing(6);
  brand->addWidget(brandName);
  brand->addWidget(tagline_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(28, 14, 28, 14);
  layout->addLayout(brand);
  layout->addStretch();
  layout->addWidget(version_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void BrandHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(rect().topLeft(), rect().topRight());
  band.setColorAt(0.0, screen_style::kHeaderStart);
  band.setColorAt(0.55, screen_style::kHeaderMiddle);
  band.setColorAt(1.0, screen_style::kHeaderEnd);
  painter.fillRect(rect(), band);
  // A soft light from the upper right gives the band some depth.
  QRadialGradient glow(QPointF(width() * 0.85, -height() * 0.6), width() * 0.6);
  glow.setColorAt(0.0, QColor(255, 255, 255, 38));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  painter.fillRect(rect(), glow);
}

}  // namespace tolmira
