#pragma once
// The chat and files panel: what it shows (`ChatPanel`, made from the
// session's state at every draw) and the dialog that shows it.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/chat_history.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tolmira {

// A file on its way, in bytes, for the panel's progress bar.
struct TransferProgress {
  std::string id;
  std::int64_t done = 0;
  std::int64_t total = 0;
  // Where it stands ("Checking report.pdf…", "Sending report.pdf…"), for assistive tools.
  std::string label;
  // Set while the customer may stop it.
  std::function<void()> onCancel;
};

// What the panel shows; rebuilt from the session's state after every change.
struct ChatPanel {
  // The session's history, read where it lives rather than copied at every
  // build; it outlives the panel, which belongs to the same screen.
  const ChatHistory* messages = nullptr;
  // The line being written, kept by the session so it outlives the panel;
  // each change is handed back at once.
  QString draft;
  std::function<void(const QString& text)> onDraftChanged;
  std::function<void(const QString& text)> onSend;
  std::function<void()> onSendFile;
  std::function<void()> onClose;
  std::optional<std::string> transferStatus;
  // One bar for each file on its way, oldest first.
  std::vector<TransferProgress> progress;
};

// Stable names of the panel's controls, for tests and accessibility tools.
namespace chat_key {
inline constexpr const char* kDialog = "chat-files-dialog";
inline constexpr const char* kClose = "chat-close";
inline constexpr const char* kHistory = "chat-history";
inline constexpr const char* kInput = "chat-input";
inline constexpr const char* kSend = "chat-send";
inline constexpr const char* kSendFile = "send-file";
inline constexpr const char* kTransferStatus = "transfer-status";
inline constexpr const char* kTransferProgress = "transfer-progress";
inline constexpr const char* kCancelTransfer = "cancel-transfer";
}  // namespace chat_key

class ChatFilesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ChatFilesDialog(QWidget* parent);

  // Brings every control in line with `panel`; what is typed stays.
  void show(const ChatPanel& panel);

 private:
  void showHistory(const ChatHistory& messages);
  void showProgress();
  QToolButton* closeButton_ = nullptr;
  QListWidget* history_ = nullptr;
  QLineEdit* input_ = nullptr;
  QToolButton* sendButton_ = nullptr;
  QPushButton* sendFileButton_ = nullptr;
  QLabel* transferLine_ = nullptr;
  QWidget* progressArea_ = nullptr;
  std::vector<std::string> progressIds_;  // the transfers the rows show, in order
  // The numbers of the history lines the list shows, [first, end).
  std::int64_t shownFirst_ = 0;
  std::int64_t shownEnd_ = 0;
  ChatPanel panel_;
};

}  // namespace tolmira
