#pragma once

#include <QLibrary>
#include <QString>

#include "engine/app_entry.h"

namespace engine {

// Loads the app library at run time and starts it.
class AppLibrary {
 public:
  // Throws std::runtime_error naming the library and the loader's reason.
  explicit AppLibrary(const QString& path);
  void run(AppContext& context) const;

  // "libtolmira_app.so" beside the running program.
  static QString defaultPath();

 private:
  QLibrary library_;
  AppMain entry_ = nullptr;
};

}  // namespace engine
