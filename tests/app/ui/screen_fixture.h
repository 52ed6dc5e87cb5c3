#pragma once
// The support screen in a 720 x 640 window on the offscreen platform, with
// the engine's real frame scheduling on the virtual clock and fakes behind
// it, driven with key and mouse events as a person would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/brand_button.h"
#include "app/ui/support_screen.h"
#include "engine/channels/channel_errors.h"
#include "engine/qt_frame_scheduler.h"
#include "engine/testing/virtual_scheduler.h"
#include "fake_customer_name_store.h"
#include "fake_file_dialogs.h"
#include "fake_host_bridge.h"
#include "fake_relay_client.h"
#include "fake_text_clipboard.h"
#include "support_session_access.h"

// Readable test failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace screen_test {

using namespace std::chrono_literals;
using Access = tolmira::SupportSessionTestAccess;
namespace relay_event = tolmira::relay_event;
using tolmira::SupportPhase;

class ScreenTest : public ::testing::Test {
 public:
  ScreenTest();
  ~ScreenTest() override;

  void mount();
  // Runs posted work, frames and Qt's own events until all is quiet.
  void settle();
  void advance(engine::Micros by) {
    scheduler.advance(by);
    settle();
  }

  template <typename W>
  W* find(const char* key) const {
    auto* widget = window.findChild<W*>(QString::fromUtf8(key));
    if (!widget) ADD_FAILURE() << "no control named " << key;
    return widget;
  }
  tolmira::BrandButton* button(const char* key) const { return find<tolmira::BrandButton>(key); }
  QLineEdit* nameField() const { return find<QLineEdit>("customer-name"); }
  QCheckBox* consent() const { return find<QCheckBox>("support-consent"); }
  QString shownStatus() const;
  QString computerLine() const;
  // The session behind the screen.
  tolmira::SupportSession& state() { return screen_->session(); }
  tolmira::SupportScreen& screen() { return *screen_; }

  // What a person does.
  void type(const QString& text) {
    QTest::keyClicks(nameField(), text);
    settle();
  }
  void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // A key pressed on whatever has the keyboard focus.
  void press(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focused, key);
    settle();
  }
  QString focusedKey() const {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
  }
  void deliver(tolmira::RelayEvent event) {
    relay->emitEvent(std::move(event));
    settle();
  }
  // Name typed, box ticked, Start support pressed: waiting for a technician.
  void reachWaiting();

  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle{messenger.app()};
  fakes::Journal journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<fakes::FakeHostBridge> host = std::make_shared<fakes::FakeHostBridge>(scheduler, journal);
  std::shared_ptr<fakes::FakeRelayClient> relay = std::make_shared<fakes::FakeRelayClient>(scheduler, journal);
  std::shared_ptr<fakes::FakeCustomerNameStore> store =
      std::make_shared<fakes::FakeCustomerNameStore>(scheduler, journal);
  std::shared_ptr<fakes::FakeTextClipboard> clipboard = std::make_shared<fakes::FakeTextClipboard>();
  fakes::FakeFileDialogs dialogs{messenger};
  QWidget window;  // the engine's view
  engine::QtFrameScheduler frames{&window, scheduler, lifecycle};

 private:
  tolmira::SupportScreen* screen_ = nullptr;
};

tolmira::HostCapabilities fullHost();

}  // namespace screen_test
