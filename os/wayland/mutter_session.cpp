#include "os/wayland/mutter_session.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>

namespace tolmira::os::wayland {
namespace {

const QString kScreenCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kScreenCastPath = QStringLiteral("/org/gnome/Mutter/ScreenCast");
const QString kScreenCastSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString kScreenCastStream = QStringLiteral("org.gnome.Mutter.ScreenCast.Stream");
const QString kRemoteDesktopService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kRemoteDesktopPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kRemoteDesktopSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
const QString kDisplayConfigService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kDisplayConfigPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");

// Mutter answers at once; a call this slow means it is stuck.
constexpr int kCallTimeoutMillis = 5000;
// Input waits less: a stuck desktop must not hold the caller long.
constexpr int kInputTimeoutMillis = 1000;

// How mutter's screen cast shows the pointer.
constexpr std::uint32_t kCursorHidden = 0;
constexpr std::uint32_t kCursorEmbedded = 1;

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

// A blocking call; the reply, or the error's text.
std::variant<QDBusMessage, std::string> call(const QString& service, const QString& path, const QString& interface,
                                             const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  QDBusMessage reply = bus().call(message, QDBus::Block, kCallTimeoutMillis);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    return method.toStdString() + " failed: " + reply.errorMessage().toStdString();
  }
  return reply;
}

std::optional<QString> objectPathIn(const QDBusMessage& reply) {
  if (reply.arguments().isEmpty()) return std::nullopt;
  const auto path = qdbus_cast<QDBusObjectPath>(reply.arguments().front());
  if (path.path().isEmpty()) return std::nullopt;
  return path.path();
}

// A stable number for a connector name (FNV-1a), so the display keeps its id
// across look-ups.
std::uint32_t idOf(const QString& connector) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : connector.toUtf8()) {
    hash ^= std::uint8_t(byte);
    hash *= 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

// Receives one session's signals on the bus thread.
class SignalReceiver final : public QObject {
  Q_OBJECT
 public:
  explicit SignalReceiver(MutterSession::Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

 public slots:
  void pipeWireStreamAdded(uint node) {
    if (callbacks_.streamReady) callbacks_.streamReady(-1, node);
  }
  void closed() {
    if (callbacks_.closed) callbacks_.closed();
  }

 private:
  MutterSession::Callbacks callbacks_;
};

}  // namespace

MutterBus::MutterBus() {
  thread_.setObjectName(QStringLiteral("tolmira-dbus-signals"));
  thread_.start();
}

MutterBus::~MutterBus() {
  thread_.quit();
  thread_.wait();
}

bool MutterBus::available() {
  QDBusConnectionInterface* names = bus().interface();
  return names && names->isServiceRegistered(kScreenCastService).value() &&
         names->isServiceRegistered(kRemoteDesktopService).value();
}

std::variant<std::vector<MutterMonitor>, std::string> mutterMonitors() {
  auto reply =
      call(kDisplayConfigService, kDisplayConfigPath, kDisplayConfigService, QStringLiteral("GetCurrentState"));
  if (auto* failure = std::get_if<std::string>(&reply)) return *failure;
  const QList<QVariant> arguments = std::get<QDBusMessage>(reply).arguments();
  if (arguments.size() < 3) return std::string("GetCurrentState answered too little");

  // Physical monitors: ((connector, vendor, product, serial), modes, properties);
  // the size is the mode marked current.
  struct Size {
    int width = 0, height = 0;
  };
  std::map<QString, Size> sizes;
  const QDBusArgument monitors = arguments.at(1).value<QDBusArgument>();
  monitors.beginArray();
  while (!monitors.atEnd()) {
    monitors.beginStructure();
    QString connector, vendor, product, serial;
    monitors.beginStructure();
    monitors >> connector >> vendor >> product >> serial;
    monitors.endStructure();
    monitors.beginArray();
    while (!monitors.atEnd()) {
      QString modeId;
      int width = 0, height = 0;
      double refresh = 0, preferredScale = 0;
      QList<double> scales;
      QVariantMap properties;
      monitors.beginStructure();
      monitors >> modeId >> width >> height >> refresh >> preferredScale >> scales >> properties;
      monitors.endStructure();
      if (properties.value(QStringLiteral("is-current")).toBool()) sizes[connector] = {width, height};
    }
    monitors.endArray();
    QVariantMap properties;
    monitors >> properties;
    monitors.endStructure();
  }
  monitors.endArray();

  // Logical monitors: (x, y, scale, transform, primary, monitors, properties).
  std::vector<MutterMonitor> result;
  const QDBusArgument logical = arguments.at(2).value<QDBusArgument>();
  logical.beginArray();
  while (!logical.atEnd()) {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    logical.beginStructure();
    logical >> x >> y >> scale >> transform >> primary;
    std::vector<QString> connectors;
    logical.beginArray();
    while (!logical.atEnd()) {
      QString connector, vendor, product, serial;
      logical.beginStructure();
      logical >> connector >> vendor >> product >> serial;
      logical.endStructure();
      connectors.push_back(connector);
    }
    logical.endArray();
    QVariantMap properties;
    logical >> properties;
    logical.endStructure();
    for (const QString& connector : connectors) {
      const auto size = sizes.find(connector);
      if (size == sizes.end() || size->second.width <= 0 || size->second.height <= 0) continue;
      MutterMonitor monitor;
      monitor.connector = connector.toStdString();
      monitor.display.id = idOf(connector);
      monitor.display.width = size->second.width;
      monitor.display.height = size->second.height;
      monitor.display.bounds = {double(x), double(y), double(size->second.width), double(size->second.height)};
      monitor.display.primary = primary;
      result.push_back(monitor);
    }
  }
  logical.endArray();
  std::stable_partition(result.begin(), result.end(), [](const MutterMonitor& m) { return m.display.primary; });
  return result;
}

MutterSession::MutterSession(std::shared_ptr<MutterBus> bus, DisplayInfo display)
    : bus_(std::move(bus)), display_(display) {}

std::variant<std::shared_ptr<MutterSession>, std::string> MutterSession::open(std::shared_ptr<MutterBus> mutterBus,
                                                                              const MutterMonitor& monitor,
                                                                              bool showCursor, Callbacks callbacks) {
  std::shared_ptr<MutterSession> session(new MutterSession(std::move(mutterBus), monitor.display));

  auto created =
      call(kRemoteDesktopService, kRemoteDesktopPath, kRemoteDesktopService, QStringLiteral("CreateSession"));
  if (auto* failure = std::get_if<std::string>(&created)) return *failure;
  const std::optional<QString> sessionPath = objectPathIn(std::get<QDBusMessage>(created));
  if (!sessionPath) return std::string("mutter made no remote-desktop session");
  session->sessionPath_ = *sessionPath;  // from here on the destructor stops it

  auto id = call(kRemoteDesktopService, *sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {kRemoteDesktopSession, QStringLiteral("SessionId")});
  if (auto* failure = std::get_if<std::string>(&id)) return *failure;
  const QList<QVariant> idArguments = std::get<QDBusMessage>(id).arguments();
  const QString sessionId =
      idArguments.isEmpty() ? QString() : qdbus_cast<QDBusVariant>(idArguments.front()).variant().toString();
  if (sessionId.isEmpty()) return std::string("mutter's remote-desktop session has no id");

  auto cast = call(kScreenCastService, kScreenCastPath, kScreenCastService, QStringLiteral("CreateSession"),
                   {QVariantMap{{QStringLiteral("remote-desktop-session-id"), sessionId}}});
  if (auto* failure = std::get_if<std::string>(&cast)) return *failure;
  const std::optional<QString> castPath = objectPathIn(std::get<QDBusMessage>(cast));
  if (!castPath) return std::string("mutter made no screen-cast session");

  auto recorded = call(kScreenCastService, *castPath, kScreenCastSession, QStringLiteral("RecordMonitor"),
                       {QString::fromStdString(monitor.connector),
                        QVariantMap{{QStringLiteral("cursor-mode"),
                                     QVariant::fromValue(showCursor ? kCursorEmbedded : kCursorHidden)}}});
  if (auto* failure = std::get_if<std::string>(&recorded)) return *failure;
  const std::optional<QString> streamPath = objectPathIn(std::get<QDBusMessage>(recorded));
  if (!streamPath) return std::string("mutter made no screen-cast stream");
  session->streamPath_ = *streamPath;

  // Listening before the start, so the stream's node cannot be missed.
  auto receiver = std::make_unique<SignalReceiver>(std::move(callbacks));
  receiver->moveToThread(&session->bus_->signalThread());
  const bool listening =
      bus().connect(kScreenCastService, *streamPath, kScreenCastStream, QStringLiteral("PipeWireStreamAdded"),
                    receiver.get(), SLOT(pipeWireStreamAdded(uint))) &&
      bus().connect(kRemoteDesktopService, *sessionPath, kRemoteDesktopSession, QStringLiteral("Closed"),
                    receiver.get(), SLOT(closed()));
  session->receiver_ = std::move(receiver);
  if (!listening) return std::string("mutter's screen-cast signals cannot be received");

  auto started = call(kRemoteDesktopService, *sessionPath, kRemoteDesktopSession, QStringLiteral("Start"));
  if (auto* failure = std::get_if<std::string>(&started)) return *failure;
  return session;
}

MutterSession::~MutterSession() {
  if (receiver_) {
    bus().disconnect(kScreenCastService, streamPath_, kScreenCastStream, QStringLiteral("PipeWireStreamAdded"),
                     receiver_.get(), SLOT(pipeWireStreamAdded(uint)));
    bus().disconnect(kRemoteDesktopService, sessionPath_, kRemoteDesktopSession, QStringLiteral("Closed"),
                     receiver_.get(), SLOT(closed()));
    // Deleted on its own thread, after any signal already queued for it.
    receiver_.release()->deleteLater();
  }
  if (!sessionPath_.isEmpty()) {
    // Stopping also releases every key and button the session still holds.
    bus().send(QDBusMessage::createMethodCall(kRemoteDesktopService, sessionPath_, kRemoteDesktopSession,
                                              QStringLiteral("Stop")));
  }
}

void MutterSession::notify(const char* method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kRemoteDesktopService, sessionPath_, kRemoteDesktopSession,
                                                        QString::fromLatin1(method));
  message.setArguments(arguments);
  // One round trip, as with X11: the event has reached mutter when this
  // returns, so events keep their order and their pace. A refused event is
  // dropped.
  bus().call(message, QDBus::Block, kInputTimeoutMillis);
}

void MutterSession::movePointer(double x, double y) { notify("NotifyPointerMotionAbsolute", {streamPath_, x, y}); }

void MutterSession::pressButton(int evdevButton, bool pressed) {
  notify("NotifyPointerButton", {qint32(evdevButton), pressed});
}

void MutterSession::turnWheel(bool horizontal, int steps) {
  notify("NotifyPointerAxisDiscrete", {quint32(horizontal ? 1 : 0), qint32(steps)});
}

void MutterSession::pressKey(int evdevCode, bool pressed) {
  notify("NotifyKeyboardKeycode", {quint32(evdevCode), pressed});
}

}  // namespace tolmira::os::wayland

#include "mutter_session.moc"
