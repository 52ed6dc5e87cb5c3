#include "node_process.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "event_loop_wait.h"

namespace tolmira::integration {

NodeProcess::~NodeProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

std::optional<QString> NodeProcess::nodeExecutable() {
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty()) return std::nullopt;
  return node;
}

QString NodeProcess::gatewayDirectory() { return QStringLiteral(TOLMIRA_SOURCE_DIR "/tools/gateway"); }

bool NodeProcess::gatewayAvailable() {
  return nodeExecutable() && QFileInfo::exists(gatewayDirectory() + QStringLiteral("/node_modules/ws/package.json")) &&
         QFileInfo::exists(gatewayDirectory() + QStringLiteral("/bin/gateway.js"));
}

bool NodeProcess::start(const QString& script, const QStringList& arguments) {
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
  QObject::connect(&process_, &QProcess::readyReadStandardError,
                   [this] { errors_ += QString::fromUtf8(process_.readAllStandardError()); });
  process_.setWorkingDirectory(gatewayDirectory());
  process_.start(*nodeExecutable(), QStringList{gatewayDirectory() + "/" + script} + arguments);
  return process_.waitForStarted(10000);
}

void NodeProcess::send(const Json& command) { process_.write(QByteArray::fromStdString(command.dump() + "\n")); }

void NodeProcess::readLines() {
  buffer_ += process_.readAllStandardOutput();
  for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
    const QByteArray line = buffer_.left(end).trimmed();
    buffer_.remove(0, end + 1);
    if (line.isEmpty()) continue;
    const Json event = Json::parse(line.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!event.is_discarded()) events_.push_back(event);
  }
}

std::optional<Json> NodeProcess::waitFor(const std::function<bool(const Json&)>& match,
                                         std::chrono::milliseconds limit) {
  std::size_t looked = 0;
  std::optional<Json> found;
  waitUntil(
      [&] {
        for (; looked < events_.size() && !found; ++looked)
          if (match(events_[looked])) found = events_[looked];
        return found.has_value() || process_.state() == QProcess::NotRunning;
      },
      limit);
  if (!found) {
    readLines();
    for (; looked < events_.size() && !found; ++looked)
      if (match(events_[looked])) found = events_[looked];
  }
  return found;
}

}  // namespace tolmira::integration
