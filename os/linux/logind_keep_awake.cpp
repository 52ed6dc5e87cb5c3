#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <optional>

#include "os/keep_awake.h"

namespace tolmira::os {
namespace {

// The inhibitor lasts as long as its descriptor is open. The answer may come
// after the activity ended: then the descriptor is dropped at once.
struct InhibitorState {
  std::optional<QDBusUnixFileDescriptor> descriptor;
  bool ended = false;
};

class InhibitorActivity final : public KeepAwake::Activity {
 public:
  explicit InhibitorActivity(std::shared_ptr<InhibitorState> state) : state_(std::move(state)) {}
  ~InhibitorActivity() override {
    state_->ended = true;
    state_->descriptor.reset();
  }

 private:
  std::shared_ptr<InhibitorState> state_;
};

class NoActivity final : public KeepAwake::Activity {};

class LogindKeepAwake final : public KeepAwake {
 public:
  std::unique_ptr<Activity> begin(const std::string& reason) override {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return std::make_unique<NoActivity>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QCoreApplication::applicationName() << QString::fromStdString(reason)
         << QStringLiteral("block");
    auto state = std::make_shared<InhibitorState>();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* finished) {
      QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
      finished->deleteLater();
      // No logind (or not allowed): nothing to hold. Ended already: the
      // descriptor closes with the reply.
      if (reply.isError() || state->ended) return;
      state->descriptor = reply.value();
    });
    return std::make_unique<InhibitorActivity>(std::move(state));
  }
};

}  // namespace

std::unique_ptr<KeepAwake> makeLogindKeepAwake() { return std::make_unique<LogindKeepAwake>(); }

}  // namespace tolmira::os
