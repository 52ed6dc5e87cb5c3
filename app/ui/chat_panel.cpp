#include "app/ui/chat_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/chat_line_delegate.h"
#include "app/ui/progress_bar_format.h"

namespace tolmira {

namespace {

constexpr int kMaxWidth = 620;
constexpr int kMaxHeight = 520;
constexpr int kMaxChatCharacters = 4000;
constexpr int kProgressSteps = 1000;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString senderOf(const ChatMessage& message) {
  return message.local ? QStringLiteral("You") : QStringLiteral("Technician");
}

// The line as text ("You: …") for screen readers and copies, with its parts
// kept apart for drawing it as a bubble.
QListWidgetItem* lineOf(const ChatMessage& message) {
  auto* item = new QListWidgetItem(senderOf(message) + QStringLiteral(": ") + text(message.text));
  item->setData(kChatLineLocalRole, message.local);
  item->setData(kChatLineSenderRole, senderOf(message));
  item->setData(kChatLineBodyRole, text(message.text));
  return item;
}

}  // namespace

ChatFilesDialog::ChatFilesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(chat_key::kDialog);
  setWindowTitle(QStringLiteral("Chat and files"));
  setMaximumSize(kMaxWidth, kMaxHeight);
  resize(kMaxWidth, kMaxHeight);

  auto* title = new QLabel(QStringLiteral("Chat with your technician"), this);
  title->setObjectName(QStringLiteral("chat-title"));
  closeButton_ = new QToolButton(this);
  closeButton_->setObjectName(chat_key::kClose);
  closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  closeButton_->setToolTip(QStringLiteral("Close chat and files"));
  closeButton_->setAccessibleName(closeButton_->toolTip());
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(title, 1);
  titleRow->addWidget(closeButton_);

  history_ = new QListWidget(this);
  history_->setObjectName(chat_key::kHistory);
  history_->setAccessibleName(QStringLiteral("Chat history"));
  // Also makes the list lay its rows out again when a scroll bar narrows it.
  history_->setWordWrap(true);
  history_->setSelectionMode(QAbstractItemView::NoSelection);
  history_->setFocusPolicy(Qt::NoFocus);
  history_->setItemDelegate(new ChatLineDelegate(history_));
  // Rows are measured again when the width changes, so wrapped lines fit.
  history_->setResizeMode(QListView::Adjust);
  history_->setUniformItemSizes(false);
  history_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

  input_ = new QLineEdit(this);
  input_->setObjectName(chat_key::kInput);
  input_->setPlaceholderText(QStringLiteral("Type a message"));
  input_->setAccessibleName(QStringLiteral("Message"));
  input_->setMaxLength(kMaxChatCharacters);
  sendButton_ = new QToolButton(this);
  sendButton_->setObjectName(chat_key::kSend);
  sendButton_->setText(QStringLiteral("Send"));
  sendButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  sendButton_->setToolTip(QStringLiteral("Send message"));
  sendButton_->setAccessibleName(sendButton_->toolTip());
  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(input_, 1);
  inputRow->addWidget(sendButton_);

  sendFileButton_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Send file"), this);
  sendFileButton_->setObjectName(chat_key::kSendFile);
  // Enter in the message field sends the message, never a file.
  sendFileButton_->setAutoDefault(false);
  transferLine_ = new QLabel(this);
  transferLine_->setObjectName(chat_key::kTransferStatus);
  transferLine_->setTextFormat(Qt::PlainText);
  transferLine_->setWordWrap(true);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(sendFileButton_);
  fileRow->addWidget(transferLine_, 1);
  fileRow->addStretch();

  progressArea_ = new QWidget(this);
  progressArea_->setObjectName(QStringLiteral("transfers"));
  auto* progressLayout = new QVBoxLayout(progressArea_);
  progressLayout->setContentsMargins(0, 0, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 16);
  layout->setSpacing(10);
  layout->addLayout(titleRow);
  layout->addWidget(history_, 1);
  layout->addLayout(inputRow);
  layout->addLayout(fileRow);
  layout->addWidget(progressArea_);

  setTabOrder(input_, sendButton_);
  setTabOrder(sendButton_, sendFileButton_);
  setTabOrder(sendFileButton_, closeButton_);

  // Each control calls the action of the panel shown last.
  connect(closeButton_, &QToolButton::clicked, this, [this] {
    if (panel_.onClose) panel_.onClose();
  });
  connect(sendButton_, &QToolButton::clicked, this, [this] {
    if (panel_.onSend) panel_.onSend(input_->text());
  });
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    if (panel_.onSend) panel_.onSend(input_->text());
  });
  connect(input_, &QLineEdit::textChanged, this, [this](const QString& typed) {
    if (panel_.onDraftChanged) panel_.onDraftChanged(typed);
  });
  connect(sendFileButton_, &QPushButton::clicked, this, [this] {
    if (panel_.onSendFile) panel_.onSendFile();
  });
  input_->setFocus(Qt::OtherFocusReason);
}

void ChatFilesDialog::show(const ChatPanel& panel) {
  panel_ = panel;
  if (input_->text() != panel.draft) input_->setText(panel.draft);
  if (panel.messages) showHistory(*panel.messages);

  transferLine_->setVisible(panel.transferStatus.has_value());
  transferLine_->setText(panel.transferStatus ? text(*panel.transferStatus) : QString());

  showProgress();
}

// Only what changed since the last build is touched: lines that gave way
// (or a history that ended with its session) go from the top, new lines are
// added at the bottom.
void ChatFilesDialog::showHistory(const ChatHistory& messages) {
  const std::int64_t first = messages.firstNumber();
  const std::int64_t end = messages.endNumber();
  if (first == shownFirst_ && end == shownEnd_) return;
  const std::int64_t gone = std::min(first, shownEnd_) - shownFirst_;
  for (std::int64_t i = 0; i < gone; ++i) delete history_->takeItem(0);
  if (first > shownEnd_) history_->clear();
  for (std::int64_t number = std::max(first, shownEnd_); number < end; ++number)
    history_->addItem(lineOf(messages.byNumber(number)));
  shownFirst_ = first;
  shownEnd_ = end;
  history_->scrollToBottom();
}

void ChatFilesDialog::showProgress() {
  std::vector<std::string> ids;
  for (const TransferProgress& transfer : panel_.progress) ids.push_back(transfer.id);
  if (ids != progressIds_) {
    // Rows come and go with transfers; values change in place in between, so
    // a focused Cancel button keeps its focus while the bar moves.
    progressIds_ = ids;
    for (QWidget* row : progressArea_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete row;
    for (const TransferProgress& transfer : panel_.progress) {
      auto* row = new QWidget(progressArea_);
      row->setObjectName(QString::fromStdString("transfer-" + transfer.id));
      auto* bar = new QProgressBar(row);
      bar->setObjectName(chat_key::kTransferProgress);
      bar->setRange(0, kProgressSteps);
      auto* cancel = new QPushButton(QStringLiteral("Cancel"), row);
      cancel->setObjectName(chat_key::kCancelTransfer);
      cancel->setAutoDefault(false);
      const std::string id = transfer.id;
      connect(cancel, &QPushButton::clicked, this, [this, id] {
        for (const TransferProgress& shown : panel_.progress)
          if (shown.id == id && shown.onCancel) shown.onCancel();
      });
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 0, 0, 0);
      rowLayout->addWidget(bar, 1);
      rowLayout->addWidget(cancel);
      progressArea_->layout()->addWidget(row);
    }
  }
  const auto rows = progressArea_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (std::size_t i = 0; i < panel_.progress.size() && i < static_cast<std::size_t>(rows.size()); ++i) {
    const TransferProgress& transfer = panel_.progress[i];
    QWidget* row = rows[static_cast<qsizetype>(i)];
    auto* bar = row->findChild<QProgressBar*>(chat_key::kTransferProgress);
    const double fraction =
        transfer.total > 0 ? static_cast<double>(transfer.done) / static_cast<double>(transfer.total) : 0.0;
    bar->setValue(static_cast<int>(fraction * kProgressSteps));
    bar->setFormat(progressBarFormat(QString::fromStdString(transfer.label)));
    bar->setAccessibleName(QString::fromStdString(transfer.label));
    row->findChild<QPushButton*>(chat_key::kCancelTransfer)->setVisible(transfer.onCancel != nullptr);
  }
  progressArea_->setVisible(!panel_.progress.empty());
}

}  // namespace tolmira
