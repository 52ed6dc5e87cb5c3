#include "host/unattended/launchctl_settings.h"

#include <QSettings>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "os/files/config_folder.h"

namespace tolmira::host {
namespace {

std::filesystem::path settingsFile() { return os::userConfigFolder() / "tolmira-support" / "host.ini"; }

std::optional<QString> setting(const char* variable, const QSettings& file, const char* key) {
  if (const char* value = std::getenv(variable); value && *value) return QString::fromUtf8(value);
  const QString value = file.value(QString::fromLatin1(key)).toString();
  if (!value.isEmpty()) return value;
  return std::nullopt;
}

}  // namespace

LaunchctlSettings readLaunchctlSettings() {
  LaunchctlSettings settings;
  const QSettings file(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
  if (auto program = setting("TOLMIRA_LAUNCHCTL", file, "launchctl_program"); program && program->startsWith('/'))
    settings.program = program->toStdString();
  if (auto limit = setting("TOLMIRA_LAUNCHCTL_TIME_LIMIT", file, "launchctl_time_limit_seconds")) {
    bool ok = false;
    const double seconds = limit->toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds > 0 && seconds <= 24 * 3600)
      settings.timeLimit = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
  }
  return settings;
}

}  // namespace tolmira::host
