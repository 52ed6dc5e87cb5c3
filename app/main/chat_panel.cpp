#include "app/main/chat_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmira {

namespace {

constexpr int kMaxWidth = 620;
constexpr int kMaxHeight = 520;
constexpr int kMaxChatCharacters = 4000;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString lineOf(const ChatMessage& message) {
  return (message.local ? QStringLiteral("You") : QStringLiteral("Technician")) + QStringLiteral(": ") +
         text(message.text);
}

}  // namespace

ChatFilesDialog::ChatFilesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(chat_key::kDialog);
  setWindowTitle(QStringLiteral("Chat and files"));
  setMaximumSize(kMaxWidth, kMaxHeight);
  resize(kMaxWidth, kMaxHeight);

  auto* title = new QLabel(QStringLiteral("Chat with your technician"), this);
  title->setObjectName(QStringLiteral("chat-title"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  title->setFont(titleFont);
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
  history_->setWordWrap(true);
  history_->setSelectionMode(QAbstractItemView::NoSelection);
  history_->setFocusPolicy(Qt::NoFocus);

  input_ = new QLineEdit(this);
  input_->setObjectName(chat_key::kInput);
  input_->setPlaceholderText(QStringLiteral("Type a message"));
  input_->setAccessibleName(QStringLiteral("Message"));
  input_->setMaxLength(kMaxChatCharacters);
  sendButton_ = new QToolButton(this);
  sendButton_->setObjectName(chat_key::kSend);
  sendButton_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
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

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(chat_key::kTransferProgress);
  progressBar_->setRange(0, 1000);
  progressBar_->setVisible(false);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(chat_key::kCancelTransfer);
  cancelButton_->setAutoDefault(false);
  cancelButton_->setVisible(false);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressBar_, 1);
  progressRow->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(titleRow);
  layout->addWidget(history_, 1);
  layout->addLayout(inputRow);
  layout->addLayout(fileRow);
  layout->addLayout(progressRow);

  setTabOrder(input_, sendButton_);
  setTabOrder(sendButton_, sendFileButton_);
  setTabOrder(sendFileButton_, cancelButton_);
  setTabOrder(cancelButton_, closeButton_);

  // Each control calls the action of the panel shown last.
  connect(closeButton_, &QToolButton::clicked, this, [this] {
    if (panel_.onClose) panel_.onClose();
  });
  connect(sendButton_, &QToolButton::clicked, this, [this] {
    if (panel_.onSend) panel_.onSend();
  });
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    if (panel_.onSend) panel_.onSend();
  });
  connect(sendFileButton_, &QPushButton::clicked, this, [this] {
    if (panel_.onSendFile) panel_.onSendFile();
  });
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (panel_.progress && panel_.progress->onCancel) panel_.progress->onCancel();
  });
  input_->setFocus(Qt::OtherFocusReason);
}

void ChatFilesDialog::show(const _ChatPanel& panel) {
  panel_ = panel;
  if (!bound_ && panel.chatController) {
    panel.chatController->bind(input_);
    bound_ = true;
  }
  const int shown = history_->count();
  const int wanted = static_cast<int>(panel.messages.size());
  // The history only grows while the panel is open, unless a session ended.
  if (wanted < shown) history_->clear();
  for (int i = history_->count(); i < wanted; ++i) history_->addItem(lineOf(panel.messages[static_cast<size_t>(i)]));
  if (wanted != shown) history_->scrollToBottom();

  transferLine_->setVisible(panel.transferStatus.has_value());
  transferLine_->setText(panel.transferStatus ? text(*panel.transferStatus) : QString());

  const bool inProgress = panel.progress && panel.progress->total > 0;
  progressBar_->setVisible(inProgress);
  if (inProgress) {
    const double fraction = static_cast<double>(panel.progress->done) / static_cast<double>(panel.progress->total);
    progressBar_->setValue(static_cast<int>(fraction * 1000));
    progressBar_->setAccessibleName(text(panel.progress->label));
  }
  cancelButton_->setVisible(inProgress && panel.progress->onCancel != nullptr);
}

}  // namespace tolmira
