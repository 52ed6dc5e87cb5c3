#pragma once
// The single support screen. It draws the support session's published state
// and forwards the customer's presses to the session; it keeps no session
// state of its own.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/session/support_session.h"
#include "app/ui/chat_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace tolmira {

class BrandButton;
class BrandHeader;
class ElidedLabel;

// Stable names of the screen's controls, for tests and accessibility tools.
namespace support_key {
inline constexpr const char* kBrandHeader = "brand-header";
inline constexpr const char* kAppVersion = "app-version";
inline constexpr const char* kSupportCard = "support-card";
inline constexpr const char* kCustomerName = "customer-name";
inline constexpr const char* kConsent = "support-consent";
inline constexpr const char* kSupportAction = "support-action";
inline constexpr const char* kStopSupport = "stop-support";
inline constexpr const char* kChatFiles = "chat-files";
inline constexpr const char* kComputerName = "computer-name";
inline constexpr const char* kCreateDesktopShortcut = "create-desktop-shortcut";
inline constexpr const char* kConnectionStatusCard = "connection-status-card";
inline constexpr const char* kConnectionStatus = "connection-status";
}  // namespace support_key

class SupportScreen : public QWidget {
  Q_OBJECT
 public:
  // Makes the session the screen shows; it lives as long as the screen.
  SupportScreen(SupportHome home, ScreenServices services, QWidget* parent = nullptr);
  ~SupportScreen() override;
  SupportScreen(const SupportScreen&) = delete;
  SupportScreen& operator=(const SupportScreen&) = delete;

  SupportSession& session() { return *session_; }
  const SupportHome& home() const { return session_->home(); }

 signals:
  // The status line changed; assistive tools have been told (a live region).
  void statusAnnounced(const QString& status);

 private:
  void createWidgets();
  void draw(const SessionState& state);
  void placeFocusAfterDraw(QWidget* focusBefore);
  void announceStatus(const QString& status);
  engine::Task<void> openChatAndFiles();
  ChatPanel chatPanel(const SessionState& state);

  engine::Scheduler& scheduler_;
  std::unique_ptr<SupportSession> session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // ---- the screen's widgets, made once and updated by `draw`
  BrandHeader* header_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* card_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QCheckBox* consentBox_ = nullptr;
  QLabel* consentText_ = nullptr;
  BrandButton* startButton_ = nullptr;
  BrandButton* stopButton_ = nullptr;
  BrandButton* chatButton_ = nullptr;
  ElidedLabel* computerName_ = nullptr;
  BrandButton* shortcutButton_ = nullptr;
  QWidget* statusCard_ = nullptr;
  ElidedLabel* statusLine_ = nullptr;
  QLabel* technicianNote_ = nullptr;
  QString shownStatus_;
  std::int64_t nameFocusRequestsSeen_ = 0;
  QPointer<ChatFilesDialog> chatDialog_;
};

}  // namespace tolmira
