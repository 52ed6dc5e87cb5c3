#include <QByteArray>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <chrono>
#include <string>

#include "os/files/atomic_file.h"
#include "os/launcher_trust.h"
#include "os/process_runner.h"

namespace tolmira::os {

void markLauncherTrusted(const std::filesystem::path& launcher) {
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (gio.isEmpty()) return;
  // The metadata store answers at once; a hung one must not hold the window.
  const auto runner = makePosixProcessRunner(std::chrono::seconds(3));
  const std::filesystem::path program = gio.toStdString();
  try {
    runner->run(program, {"set", launcher.string(), "metadata::trusted", "true"});
    const std::optional<std::string> bytes = readWholeFile(launcher, "launcher");
    if (!bytes) return;
    const QByteArray checksum =
        QCryptographicHash::hash(QByteArray::fromStdString(*bytes), QCryptographicHash::Sha256).toHex();
    runner->run(program,
                {"set", "-t", "string", launcher.string(), "metadata::xfce-exe-checksum", checksum.toStdString()});
  } catch (const std::exception&) {
    // Untrusted launchers still run after the desktop asks once.
  }
}

}  // namespace tolmira::os
