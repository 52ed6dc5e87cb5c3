#include "os/wayland/portal_session.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>
#include <QRandomGenerator>
#include <condition_variable>
#include <optional>

namespace tolmira::os::wayland {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// The portal answers calls at once (the dialog's answer comes as a signal).
constexpr int kCallTimeoutMillis = 5000;
// Input waits less: a stuck desktop must not hold the caller long.
constexpr int kInputTimeoutMillis = 1000;
// How often a wait looks at its cancel flag and at the bus.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// Request answers.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// Device and source kinds, cursor modes, persistence.
constexpr uint kKeyboard = 1;
constexpr uint kPointer = 2;
constexpr uint kMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;
// The first RemoteDesktop version that can keep a grant for later.
constexpr uint kPersistingVersion = 2;

// Linux input axes and button states.
constexpr uint kAxisVertical = 0;
constexpr uint kAxisHorizontal = 1;

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

std::variant<QDBusMessage, std::string> call(const QString& path, const QString& interface, const QString& method,
                                             const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, path, interface, method);
  message.setArguments(arguments);
  QDBusMessage reply = bus().call(message, QDBus::Block, kCallTimeoutMillis);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    return method.toStdString() + " failed: " + reply.errorMessage().toStdString();
  }
  return reply;
}

uint propertyOf(const QString& interface, const char* name) {
  auto reply = call(kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {interface, QString::fromLatin1(name)});
  if (std::holds_alternative<std::string>(reply)) return 0;
  const QList<QVariant> arguments = std::get<QDBusMessage>(reply).arguments();
  return arguments.isEmpty() ? 0 : qdbus_cast<QDBusVariant>(arguments.front()).variant().toUInt();
}

// A pair of integers, (ii), as the stream's size and position come.
std::optional<std::pair<int, int>> pairIn(const QVariant& value) {
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QStringLiteral("(ii)")) return std::nullopt;
  int first = 0, second = 0;
  argument.beginStructure();
  argument >> first >> second;
  argument.endStructure();
  return std::pair{first, second};
}

// What the waits of one session look for; written on the bus thread.
struct WaitState {
  std::mutex mutex;
  std::condition_variable changed;
  QString awaited;  // the request whose answer is awaited
  std::optional<std::pair<uint, QVariantMap>> response;
  bool ended = false;  // the session closed or the portal left the bus
  std::function<void()> onEnd;
};

// Receives one session's signals on the bus thread.
class PortalReceiver final : public QObject {
  Q_OBJECT
 public:
  explicit PortalReceiver(std::shared_ptr<WaitState> state) : state_(std::move(state)) {}

 public slots:
  void response(uint code, const QVariantMap& results) {
    // Qt names no path here: the awaited request is the only one connected.
    std::lock_guard lock(state_->mutex);
    state_->response = std::pair{code, results};
    state_->changed.notify_all();
  }
  void closed() { end(); }
  void ownerChanged(const QString&, const QString&, const QString& owner) {
    if (owner.isEmpty()) end();
  }

 private:
  void end() {
    std::function<void()> onEnd;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->ended) return;
      state_->ended = true;
      onEnd = state_->onEnd;
      state_->changed.notify_all();
    }
    if (onEnd) onEnd();
  }

  std::shared_ptr<WaitState> state_;
};

// The path the portal gives a request or session made with `token`.
QString handlePath(const char* kind, const QString& token) {
  QString sender = bus().baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return kPortalPath + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

QString newToken() {
  static std::atomic<int> counter{0};
  return QStringLiteral("tolmira%1_%2").arg(++counter).arg(QRandomGenerator::global()->generate());
}

// One portal request: the call, then its Response signal. The wait ends with
// the answer, the session's end, the portal or the bus going away, `cancel`,
// or `deadline`; the last two close the request, so the dialog goes too.
class RequestRunner {
 public:
  RequestRunner(std::shared_ptr<WaitState> state, PortalReceiver& receiver, PortalCancel& cancel)
      : state_(std::move(state)), receiver_(receiver), cancel_(cancel) {}

  std::variant<QVariantMap, PortalRefusal> run(const QString& interface, const QString& method, QVariantList arguments,
                                               std::chrono::steady_clock::time_point deadline) {
    const QString token = newToken();
    const QString path = handlePath("request", token);
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    {
      std::lock_guard lock(state_->mutex);
      state_->response.reset();
      state_->awaited = path;
    }
    // Listening before the call: a fast answer cannot be missed.
    if (!bus().connect(kPortalService, path, kRequest, QStringLiteral("Response"), &receiver_,
                       SLOT(response(uint, QVariantMap)))) {
      return PortalRefusal{false, "the portal's answers cannot be received"};
    }
    const auto outcome = callAndWait(path, interface, method, arguments, deadline);
    bus().disconnect(kPortalService, path, kRequest, QStringLiteral("Response"), &receiver_,
                     SLOT(response(uint, QVariantMap)));
    return outcome;
  }

 private:
  std::variant<QVariantMap, PortalRefusal> callAndWait(const QString& path, const QString& interface,
                                                       const QString& method, const QVariantList& arguments,
                                                       std::chrono::steady_clock::time_point deadline) {
    auto reply = call(kPortalPath, interface, method, arguments);
    if (auto* failure = std::get_if<std::string>(&reply)) return PortalRefusal{false, *failure};
    std::unique_lock lock(state_->mutex);
    while (!state_->response) {
      std::optional<std::string> stop;
      if (state_->ended)
        stop = "the desktop ended the screen-sharing session";
      else if (cancel_.cancelled())
        stop = "the request was withdrawn";
      else if (std::chrono::steady_clock::now() >= deadline)
        stop = "the desktop's dialog was not answered in time";
      else if (!bus().isConnected())
        stop = "the session bus went away";
      if (stop) {
        lock.unlock();
        bus().send(QDBusMessage::createMethodCall(kPortalService, path, kRequest, QStringLiteral("Close")));
        return PortalRefusal{false, *stop};
      }
      state_->changed.wait_for(lock, kWaitSlice);
    }
    const auto [code, results] = *state_->response;
    if (code == kResponseSuccess) return results;
    if (code == kResponseCancelled) return PortalRefusal{true, method.toStdString() + " was declined"};
    return PortalRefusal{true, method.toStdString() + " was ended by the desktop"};
  }

  std::shared_ptr<WaitState> state_;
  PortalReceiver& receiver_;
  PortalCancel& cancel_;
};

}  // namespace

bool PortalSession::available() {
  QDBusConnectionInterface* names = bus().interface();
  return names && names->isServiceRegistered(kPortalService).value() && propertyOf(kRemoteDesktop, "version") > 0;
}

std::variant<std::shared_ptr<PortalSession>, PortalRefusal> PortalSession::open(std::shared_ptr<MutterBus> portalBus,
                                                                                PortalCancel& cancel,
                                                                                std::chrono::milliseconds answerLimit,
                                                                                const std::string& restoreToken) {
  const auto deadline = std::chrono::steady_clock::now() + answerLimit;
  std::shared_ptr<PortalSession> session(new PortalSession(std::move(portalBus)));
  auto state = std::make_shared<WaitState>();
  std::weak_ptr<PortalSession> weak = session;
  state->onEnd = [weak] {
    if (auto alive = weak.lock()) alive->markClosed();
  };
  auto receiver = std::make_unique<PortalReceiver>(state);
  receiver->moveToThread(&session->bus_->signalThread());
  PortalReceiver& listener = *receiver;
  session->receiver_ = std::move(receiver);

  const QString sessionToken = newToken();
  session->sessionPath_ = handlePath("session", sessionToken);  // from here on the destructor closes it
  const bool listening =
      bus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), {kPortalService},
                    QString(), &listener, SLOT(ownerChanged(QString, QString, QString))) &&
      bus().connect(kPortalService, session->sessionPath_, kSession, QStringLiteral("Closed"), &listener,
                    SLOT(closed()));
  if (!listening) return PortalRefusal{false, "the portal's signals cannot be received"};

  RequestRunner requests(state, listener, cancel);
  auto created = requests.run(kRemoteDesktop, QStringLiteral("CreateSession"),
                              {QVariantMap{{QStringLiteral("session_handle_token"), sessionToken}}}, deadline);
  if (auto* refusal = std::get_if<PortalRefusal>(&created)) return *refusal;
  const QString given = std::get<QVariantMap>(created).value(QStringLiteral("session_handle")).toString();
  if (given != session->sessionPath_) {
    return PortalRefusal{false, "the portal made its session at an unexpected place"};
  }
  const QDBusObjectPath sessionHandle(session->sessionPath_);

  QVariantMap devices{{QStringLiteral("types"), kKeyboard | kPointer}};
  if (propertyOf(kRemoteDesktop, "version") >= kPersistingVersion) {
    devices.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    if (!restoreToken.empty()) devices.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken));
  }
  auto selected = requests.run(kRemoteDesktop, QStringLiteral("SelectDevices"),
                               {QVariant::fromValue(sessionHandle), devices}, deadline);
  if (auto* refusal = std::get_if<PortalRefusal>(&selected)) return *refusal;

  const uint cursorModes = propertyOf(kScreenCast, "AvailableCursorModes");
  const QVariantMap sources{
      {QStringLiteral("types"), kMonitor},
      {QStringLiteral("multiple"), false},
      {QStringLiteral("cursor_mode"), (cursorModes & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden}};
  auto chosen = requests.run(kScreenCast, QStringLiteral("SelectSources"),
                             {QVariant::fromValue(sessionHandle), sources}, deadline);
  if (auto* refusal = std::get_if<PortalRefusal>(&chosen)) return *refusal;

  // The desktop's dialog shows now.
  auto started = requests.run(kRemoteDesktop, QStringLiteral("Start"),
                              {QVariant::fromValue(sessionHandle), QString(), QVariantMap{}}, deadline);
  if (auto* refusal = std::get_if<PortalRefusal>(&started)) return *refusal;
  const QVariantMap& results = std::get<QVariantMap>(started);

  const uint allowed = results.value(QStringLiteral("devices")).toUInt();
  session->inputAllowed_ = (allowed & kPointer) && (allowed & kKeyboard);
  session->restoreToken_ = results.value(QStringLiteral("restore_token")).toString().toStdString();

  // Streams: a(ua{sv}); the first is the monitor the user chose.
  const QVariant streams = results.value(QStringLiteral("streams"));
  if (!streams.canConvert<QDBusArgument>()) return PortalRefusal{false, "the portal gave no screen stream"};
  const QDBusArgument list = streams.value<QDBusArgument>();
  if (list.currentSignature() != QStringLiteral("a(ua{sv})")) {
    return PortalRefusal{false, "the portal's screen streams are not readable"};
  }
  bool found = false;
  list.beginArray();
  while (!list.atEnd()) {
    uint node = 0;
    QVariantMap properties;
    list.beginStructure();
    list >> node >> properties;
    list.endStructure();
    if (found) continue;
    const auto size = pairIn(properties.value(QStringLiteral("size")));
    if (!size || size->first <= 0 || size->second <= 0) continue;
    const auto position = pairIn(properties.value(QStringLiteral("position"))).value_or(std::pair{0, 0});
    session->node_ = node;
    session->display_.id = node == 0 ? 1 : node;
    session->display_.width = size->first;
    session->display_.height = size->second;
    session->display_.bounds = {double(position.first), double(position.second), double(size->first),
                                double(size->second)};
    session->display_.primary = true;
    found = true;
  }
  list.endArray();
  if (!found) return PortalRefusal{false, "the portal gave no screen stream with a size"};
  return session;
}

PortalSession::~PortalSession() {
  if (receiver_) {
    bus().disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), {kPortalService},
                     QString(), receiver_.get(), SLOT(ownerChanged(QString, QString, QString)));
    bus().disconnect(kPortalService, sessionPath_, kSession, QStringLiteral("Closed"), receiver_.get(), SLOT(closed()));
    // Deleted on its own thread, after any signal already queued for it.
    receiver_.release()->deleteLater();
  }
  if (!sessionPath_.isEmpty() && !closed_) {
    // Closing also releases every key and button the session still holds.
    bus().send(QDBusMessage::createMethodCall(kPortalService, sessionPath_, kSession, QStringLiteral("Close")));
  }
}

void PortalSession::close() {
  if (!sessionPath_.isEmpty() && !closed_) {
    bus().send(QDBusMessage::createMethodCall(kPortalService, sessionPath_, kSession, QStringLiteral("Close")));
  }
  markClosed();
}

void PortalSession::markClosed() {
  std::function<void()> listener;
  {
    std::lock_guard lock(listenerMutex_);
    if (closed_.exchange(true)) return;
    listener = std::exchange(closedListener_, nullptr);
  }
  if (listener) listener();
}

int PortalSession::setClosedListener(std::function<void()> listener) {
  std::unique_lock lock(listenerMutex_);
  const int id = ++listenerId_;
  if (closed_) {
    lock.unlock();
    if (listener) listener();
    return id;
  }
  closedListener_ = std::move(listener);
  return id;
}

void PortalSession::clearClosedListener(int id) {
  std::lock_guard lock(listenerMutex_);
  if (id == listenerId_) closedListener_ = nullptr;
}

std::variant<int, std::string> PortalSession::openPipeWireRemote() {
  if (closed_) return std::string("the desktop ended the screen-sharing session");
  auto reply = call(kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"),
                    {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap{}});
  if (auto* failure = std::get_if<std::string>(&reply)) return *failure;
  const QList<QVariant> arguments = std::get<QDBusMessage>(reply).arguments();
  if (arguments.isEmpty()) return std::string("the portal gave no PipeWire remote");
  const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(arguments.front());
  if (!descriptor.isValid()) return std::string("the portal gave no PipeWire remote");
  const int own = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
  if (own < 0) return std::string("the PipeWire remote cannot be kept");
  return own;
}

void PortalSession::notify(const char* method, const QVariantList& arguments) {
  // Without the user's leave the portal refuses input: nothing to send.
  if (!inputAllowed_ || closed_) return;
  QDBusMessage message =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktop, QString::fromLatin1(method));
  QVariantList full{QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap{}};
  full.append(arguments);
  message.setArguments(full);
  // One round trip, as with mutter's own session: events keep their order
  // and their pace. A refused event is dropped.
  bus().call(message, QDBus::Block, kInputTimeoutMillis);
}

void PortalSession::movePointer(double x, double y) { notify("NotifyPointerMotionAbsolute", {node_, x, y}); }

void PortalSession::pressButton(int evdevButton, bool pressed) {
  notify("NotifyPointerButton", {qint32(evdevButton), uint(pressed ? 1 : 0)});
}

void PortalSession::turnWheel(bool horizontal, int steps) {
  notify("NotifyPointerAxisDiscrete", {horizontal ? kAxisHorizontal : kAxisVertical, qint32(steps)});
}

void PortalSession::pressKey(int evdevCode, bool pressed) {
  notify("NotifyKeyboardKeycode", {qint32(evdevCode), uint(pressed ? 1 : 0)});
}

}  // namespace tolmira::os::wayland

#include "portal_session.moc"
