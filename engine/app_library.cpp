#include "engine/app_library.h"

#include <QCoreApplication>
#include <QDir>
#include <stdexcept>

namespace engine {

AppLibrary::AppLibrary(const QString& path) : library_(path) {
  if (!library_.load())
    throw std::runtime_error("could not load the app library: " + library_.errorString().toStdString());
  entry_ = reinterpret_cast<AppMain>(library_.resolve(kAppEntrySymbol));
  if (!entry_) throw std::runtime_error("the app library has no entry point: " + library_.errorString().toStdString());
}

void AppLibrary::run(AppContext& context) const { entry_(&context); }

QString AppLibrary::defaultPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtolmira_app.so"));
}

}  // namespace engine
