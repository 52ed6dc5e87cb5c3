#pragma once
// What the engine hands the app library when it starts it. The app library
// exports `tolmira_app_main`; the host never links the app's symbols.

#include <QWidget>

#include "engine/channels/messenger.h"
#include "engine/scheduler.h"

namespace engine {

struct AppContext {
  Scheduler& scheduler;
  Messenger::Endpoint& messenger;  // the app library's side
  // The app builds its whole interface inside this widget; the widgets it
  // parents here are deleted with the view, which ends the app.
  QWidget* view;
};

using AppMain = void (*)(AppContext* context);
inline constexpr const char* kAppEntrySymbol = "tolmira_app_main";

}  // namespace engine
