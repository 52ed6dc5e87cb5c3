#pragma once

#include <QLabel>
#include <QWidget>

#include "engine/app_entry.h"

namespace tolmira {

// The app library's root: owns the app's long-lived collaborators and shows
// the support screen inside the engine's view.
class TolmiraSupportApp : public QWidget {
  Q_OBJECT
 public:
  TolmiraSupportApp(engine::AppContext& context, QWidget* parent);

 private:
  engine::AppContext& context_;
  QLabel* computerName_;
};

}  // namespace tolmira
