#include "app/services/relay_client/connection/relay_settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>

namespace tolmira {
namespace {

std::optional<std::string> overrideFrom(const EnvironmentLookup& environment, const char* name) {
  auto value = environment(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

EnvironmentLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string defaultRelaySettingsPath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (base + QStringLiteral("/tolmira-support/relay.ini")).toStdString();
}

std::string systemRelaySettingsPath() { return "/etc/tolmira-support/relay.ini"; }

namespace {

// Takes the file's keys that are set and not empty.
void readFile(const std::string& path, RelaySettings& settings) {
  const QSettings file(QString::fromStdString(path), QSettings::IniFormat);
  if (const QVariant url = file.value(QStringLiteral("enroll_url")); url.isValid() && !url.toString().isEmpty())
    settings.enrollUrl = url.toString().toStdString();
  if (const QVariant origin = file.value(QStringLiteral("origin")); origin.isValid() && !origin.toString().isEmpty())
    settings.origin = origin.toString().toStdString();
}

}  // namespace

RelaySettings loadRelaySettings(const std::string& configFile, const EnvironmentLookup& environment,
                                const std::string& systemFile) {
  RelaySettings settings;
  if (!systemFile.empty()) readFile(systemFile, settings);
  readFile(configFile, settings);
  if (auto url = overrideFrom(environment, "TOLMIRA_ENROLL_URL")) settings.enrollUrl = *url;
  if (auto origin = overrideFrom(environment, "TOLMIRA_ORIGIN")) settings.origin = *origin;
  return settings;
}

void validateRelaySettings(const RelaySettings& settings) {
  const QUrl enroll(QString::fromStdString(settings.enrollUrl), QUrl::StrictMode);
  if (!enroll.isValid() || enroll.scheme() != QStringLiteral("https") || enroll.host().isEmpty())
    throw RelaySettingsError("the enrollment URL must be an https URL");
  const QUrl origin(QString::fromStdString(settings.origin), QUrl::StrictMode);
  const bool bareOrigin =
      origin.path().isEmpty() && !origin.hasQuery() && !origin.hasFragment() && origin.userInfo().isEmpty();
  if (!origin.isValid() || origin.scheme() != QStringLiteral("https") || origin.host().isEmpty() || !bareOrigin)
    throw RelaySettingsError("the relay origin must be an https origin such as https://support.example.com");
}

}  // namespace tolmira
