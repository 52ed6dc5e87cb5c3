#include "app/main/tolmira_support_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include "app/platform/method_channel_host_bridge.h"
#include "app/services/customer_name_store/shared_preferences_customer_name_store.h"
#include "app/services/relay_client/relay_client_factory.h"
#include "app/services/text_clipboard/system_text_clipboard.h"

namespace tolmira {

namespace {

SupportHome supportHomeWith(SupportCollaborators given, engine::AppContext& context) {
  SupportHome home;
  home.hostBridge =
      given.hostBridge ? std::move(given.hostBridge) : std::make_shared<MethodChannelHostBridge>(context.messenger);
  home.relayClient = given.relayClient ? std::move(given.relayClient)
                                       : std::shared_ptr<RelayClient>(makeRelayClient(context.scheduler));
  home.customerNameStore = given.customerNameStore
                               ? std::move(given.customerNameStore)
                               : std::make_shared<SharedPreferencesCustomerNameStore>(context.messenger);
  home.clipboard =
      given.clipboard ? std::move(given.clipboard) : std::make_shared<SystemTextClipboard>(context.messenger);
  return home;
}

}  // namespace

TolmiraSupportApp::TolmiraSupportApp(engine::AppContext& context, QWidget* parent, SupportCollaborators collaborators)
    : QWidget(parent), lifecycle_(context.messenger), frames_(context.view, context.scheduler, lifecycle_) {
  setObjectName(QStringLiteral("tolmiraSupportApp"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  ScreenServices services{
      context.scheduler, lifecycle_, frames_, {}, std::make_shared<engine::plugins::FileDialogs>(context.messenger)};
  home_ = new SupportScreen(supportHomeWith(std::move(collaborators), context), services, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(home_);
}

TolmiraSupportApp::~TolmiraSupportApp() {
  // The screen goes first: its disposal still reaches the collaborators, the
  // lifecycle and the frame scheduler it was lent.
  delete home_;
}

}  // namespace tolmira
