#pragma once
// A Node.js helper program as a child process speaking JSON lines: commands
// on its standard input, events on its standard output.

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/protocol/json.h"

namespace tolmira::integration {

using Json = protocol::Json;

class NodeProcess {
 public:
  NodeProcess() = default;
  ~NodeProcess();
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  // The node executable and the gateway's dependencies, or nothing when this
  // machine cannot run the development gateway.
  static std::optional<QString> nodeExecutable();
  static QString gatewayDirectory();
  static bool gatewayAvailable();

  bool start(const QString& script, const QStringList& arguments);
  void send(const Json& command);
  // Waits for an event that `match` accepts, looking at every event seen so
  // far first; nothing on time-out.
  std::optional<Json> waitFor(const std::function<bool(const Json&)>& match, std::chrono::milliseconds limit);
  const std::vector<Json>& events() const { return events_; }
  QString errorOutput() const { return errors_; }

 private:
  void readLines();

  QProcess process_;
  QByteArray buffer_;
  std::vector<Json> events_;
  QString errors_;
};

}  // namespace tolmira::integration
