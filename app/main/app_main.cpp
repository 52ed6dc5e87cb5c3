// The app library's entry point, called by the engine once the view exists.

#include <QVBoxLayout>

#include "app/main/tolmira_support_app.h"

extern "C" __attribute__((visibility("default"))) void tolmira_app_main(engine::AppContext* context) {
  auto* view = context->view;
  auto* layout = view->layout() ? view->layout() : new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new tolmira::TolmiraSupportApp(*context, view));
}
