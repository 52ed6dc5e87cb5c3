#include "app/main/matched_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/main/screen_style.h"
#include "app/main/support_home.h"
#include "app/main/support_texts.h"

namespace tolmira {

namespace {

constexpr int kLogoHeight = 34;

// The logo asset, whatever its colours, as a white silhouette.
QPixmap whiteLogo(qreal devicePixelRatio) {
  QImage source(QStringLiteral(":/assets/tolmira-logo.png"));
  if (source.isNull()) return {};
  const int height = qRound(kLogoHeight * devicePixelRatio);
  QImage scaled = source.scaledToHeight(height, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scaled);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(scaled.rect(), Qt::white);
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(scaled);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

}  // namespace

_MatchedHeader::_MatchedHeader(QWidget* parent)
    : QFrame(parent), logo_(new QLabel(this)), tagline_(new QLabel(this)), version_(new QLabel(this)) {
  setObjectName(support_key::kBrandHeader);
  setFixedHeight(screen_style::kHeaderHeight);
  setAccessibleName(QStringLiteral("Tolmira Support"));

  const QPixmap logo = whiteLogo(std::max<qreal>(devicePixelRatioF(), 2.0));
  if (logo.isNull()) {
    logo_->setText(QStringLiteral("Tolmira Support"));
    logo_->setObjectName(QStringLiteral("brand-wordmark"));
  } else {
    logo_->setPixmap(logo);
  }
  logo_->setAccessibleName(QStringLiteral("Tolmira Support"));
  tagline_->setObjectName(QStringLiteral("brand-tagline"));
  tagline_->setText(QString::fromUtf8(support_text::kTagline));
  version_->setObjectName(support_key::kAppVersion);
  version_->setText(QString::fromUtf8(support_text::kVersion));

  auto* brand = new QVBoxLayout;
  brand->setSpacing(4);
  brand->addWidget(logo_);
  brand->addWidget(tagline_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(28, 14, 28, 14);
  layout->addLayout(brand);
  layout->addStretch();
  layout->addWidget(version_, 0, Qt::AlignRight | Qt::AlignTop);
}

void _MatchedHeader::paintEvent(QPaintEvent*) {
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
