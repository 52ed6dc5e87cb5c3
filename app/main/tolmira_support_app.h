#pragma once

#include <QWidget>
#include <memory>

#include "app/ui/support_screen.h"
#include "engine/app_entry.h"
#include "engine/channels/lifecycle_channel.h"
#include "engine/qt_frame_scheduler.h"

namespace tolmira {

// The app's long-lived collaborators; the root makes the production ones
// for any left empty.
struct SupportCollaborators {
  std::shared_ptr<HostBridge> hostBridge;
  std::shared_ptr<RelayClient> relayClient;
  std::shared_ptr<CustomerNameStore> customerNameStore;
  std::shared_ptr<TextClipboard> clipboard;
};

// The app library's root: owns the one relay client, the one customer-name
// store, the host bridge client and the clipboard for the life of the app,
// and shows the support screen inside the engine's view in a light theme
// and the English (United States) locale.
class TolmiraSupportApp : public QWidget {
  Q_OBJECT
 public:
  TolmiraSupportApp(engine::AppContext& context, QWidget* parent, SupportCollaborators collaborators = {});
  ~TolmiraSupportApp() override;

  SupportScreen* home() const { return home_; }

 private:
  engine::Lifecycle lifecycle_;
  engine::QtFrameScheduler frames_;
  SupportScreen* home_ = nullptr;
};

}  // namespace tolmira
