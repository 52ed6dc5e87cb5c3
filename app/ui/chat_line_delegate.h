#pragma once
// Draws each chat line as a rounded bubble: the sender in bold, then the
// message, wrapped to the list's width. The item's own text stays the whole
// line ("You: …"), which is what screen readers and copies get.

#include <QStyledItemDelegate>

class QListWidget;

namespace tolmira {

// Set on a chat line's item: whether the customer sent it.
inline constexpr int kChatLineLocalRole = Qt::UserRole + 1;
// Set on a chat line's item: who sent it ("You", "Technician").
inline constexpr int kChatLineSenderRole = Qt::UserRole + 2;
// Set on a chat line's item: the message without its sender.
inline constexpr int kChatLineBodyRole = Qt::UserRole + 3;

class ChatLineDelegate final : public QStyledItemDelegate {
 public:
  explicit ChatLineDelegate(QListWidget* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int bubbleWidth() const;
  QListWidget* list_;
};

}  // namespace tolmira
