#include "app/ui/chat_line_delegate.h"

#include <QAbstractTextDocumentLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace tolmira {

namespace {

constexpr int kGap = 4;      // between bubbles, and from the list's edges
constexpr int kPadding = 8;  // inside a bubble
constexpr qreal kRadius = 9;
const QColor kLocalFill{0xE3, 0xED, 0xFD};
const QColor kLocalLine{0xC5, 0xD8, 0xFA};
const QColor kRemoteFill{0xF1, 0xF4, 0xF8};
const QColor kRemoteLine{0xDD, 0xE3, 0xEC};
const QColor kInk{0x0F, 0x1E, 0x33};

// The line laid out at `width`: the sender in bold, then the message as plain text.
void layOut(QTextDocument& document, const QModelIndex& index, const QFont& font, int width) {
  document.setDefaultFont(font);
  document.setDocumentMargin(0);
  const QString sender = index.data(kChatLineSenderRole).toString();
  const QString body = index.data(kChatLineBodyRole).toString();
  // Escaped, so what was typed is never read as markup; pre-wrap keeps its
  // line breaks and runs of spaces.
  document.setHtml(QStringLiteral("<b>") + sender.toHtmlEscaped() +
                   QStringLiteral(":</b> <span style=\"white-space: pre-wrap\">") + body.toHtmlEscaped() +
                   QStringLiteral("</span>"));
  document.setTextWidth(width);
}

}  // namespace

ChatLineDelegate::ChatLineDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

int ChatLineDelegate::bubbleWidth() const { return std::max(40, list_->viewport()->width() - 2 * kGap); }

QSize ChatLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTextDocument document;
  layOut(document, index, option.font, bubbleWidth() - 2 * kPadding);
  const int height = static_cast<int>(std::ceil(document.size().height()));
  return {bubbleWidth(), height + 2 * kPadding + kGap};
}

void ChatLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool local = index.data(kChatLineLocalRole).toBool();
  const QRectF bubble = QRectF(option.rect).adjusted(kGap + 0.5, kGap / 2.0 + 0.5, -kGap - 0.5, -kGap / 2.0 - 0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(bubble, kRadius, kRadius);
  painter->fillPath(shape, local ? kLocalFill : kRemoteFill);
  painter->setPen(QPen(local ? kLocalLine : kRemoteLine, 1));
  painter->drawPath(shape);

  QTextDocument document;
  layOut(document, index, option.font, static_cast<int>(bubble.width()) - 2 * kPadding);
  painter->translate(bubble.topLeft() + QPointF(kPadding, kPadding));
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, kInk);
  document.documentLayout()->draw(painter, context);
  painter->restore();
}

}  // namespace tolmira
