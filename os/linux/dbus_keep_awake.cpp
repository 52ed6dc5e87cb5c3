#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "os/keep_awake.h"

namespace tolmira::os {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

// The inhibit answer may come after the activity ended: whichever happens
// second releases the cookie.
struct InhibitState {
  std::optional<quint32> cookie;
  bool ended = false;
};

void uninhibit(quint32 cookie) {
  QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
  call << cookie;
  QDBusConnection::sessionBus().send(call);
}

class InhibitActivity final : public KeepAwake::Activity {
 public:
  explicit InhibitActivity(std::shared_ptr<InhibitState> state) : state_(std::move(state)) {}
  ~InhibitActivity() override {
    state_->ended = true;
    if (state_->cookie) uninhibit(*state_->cookie);
  }

 private:
  std::shared_ptr<InhibitState> state_;
};

class NoActivity final : public KeepAwake::Activity {};

class DBusKeepAwake final : public KeepAwake {
 public:
  std::unique_ptr<Activity> begin(const std::string& reason) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::make_unique<NoActivity>();
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QString::fromStdString(reason);
    auto state = std::make_shared<InhibitState>();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* finished) {
      QDBusPendingReply<quint32> reply = *finished;
      finished->deleteLater();
      if (reply.isError()) return;  // no screen saver service: nothing to keep awake
      if (state->ended) {
        uninhibit(reply.value());
      } else {
        state->cookie = reply.value();
      }
    });
    return std::make_unique<InhibitActivity>(std::move(state));
  }
};

}  // namespace

std::unique_ptr<KeepAwake> makeScreenSaverKeepAwake() { return std::make_unique<DBusKeepAwake>(); }

std::unique_ptr<KeepAwake> makeDBusKeepAwake() {
  std::vector<std::unique_ptr<KeepAwake>> parts;
  parts.push_back(makeScreenSaverKeepAwake());
  parts.push_back(makeLogindKeepAwake());
  return combineKeepAwake(std::move(parts));
}

}  // namespace tolmira::os
