// Draws the Tolmira Support logo: a speech bubble with a "T" cut out of it,
// followed by the word mark. The app tints it; it is drawn in white on a
// transparent ground at three times its shown size.
//
//   cmake --build build --target tolmira_draw_logo
//   QT_QPA_PLATFORM=offscreen build/bin/tolmira_draw_logo app/assets/tolmira-logo.png

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr qreal kScale = 3.0;      // drawn at three times the shown size
constexpr qreal kMarkSize = 40.0;  // shown height of the whole logo

QPainterPath bubble(qreal size) {
  const qreal unit = size / 100.0;
  QPainterPath body;
  body.addRoundedRect(QRectF(0, 0, 100 * unit, 84 * unit), 26 * unit, 26 * unit);
  QPainterPath tail;
  tail.moveTo(16 * unit, 70 * unit);
  tail.lineTo(14 * unit, 100 * unit);
  tail.lineTo(44 * unit, 80 * unit);
  tail.closeSubpath();
  QPainterPath mark = body.united(tail);
  QPainterPath letter;
  letter.addRoundedRect(QRectF(25 * unit, 20 * unit, 50 * unit, 14 * unit), 5 * unit, 5 * unit);
  letter.addRoundedRect(QRectF(43 * unit, 20 * unit, 14 * unit, 47 * unit), 5 * unit, 5 * unit);
  return mark.subtracted(letter.simplified());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolmira_draw_logo OUTPUT.png\n");
    return 2;
  }
  const qreal height = kMarkSize * kScale;
  QFont bold(QStringLiteral("Inter"));
  bold.setStyleHint(QFont::SansSerif);
  bold.setWeight(QFont::Bold);
  bold.setPixelSize(qRound(height * 0.62));
  bold.setLetterSpacing(QFont::PercentageSpacing, 98);
  QFont light = bold;
  light.setWeight(QFont::Normal);

  const QString brand = QStringLiteral("Tolmira");
  const QString product = QStringLiteral(" Support");
  const QFontMetricsF boldMetrics(bold);
  const QFontMetricsF lightMetrics(light);
  const qreal gap = height * 0.28;
  const qreal width = height + gap + boldMetrics.horizontalAdvance(brand) + lightMetrics.horizontalAdvance(product) + 4;

  QImage image(qCeil(width), qCeil(height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(bubble(height));

  // The word mark sits on the bubble's optical middle.
  const qreal baseline = height * 0.42 + boldMetrics.capHeight() / 2;
  QPainterPath words;
  words.addText(QPointF(height + gap, baseline), bold, brand);
  words.addText(QPointF(height + gap + boldMetrics.horizontalAdvance(brand), baseline), light, product);
  painter.drawPath(words);
  painter.end();

  if (!image.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
