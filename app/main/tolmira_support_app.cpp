#include "app/main/tolmira_support_app.h"

#include <QPointer>
#include <QVBoxLayout>

#include "contract/host_channel.h"
#include "engine/async/detach.h"
#include "engine/channels/method_channel.h"

namespace tolmira {
namespace {

engine::Task<void> showComputerName(engine::MethodChannel host, QPointer<QLabel> label) {
  std::string name = "Unknown computer";
  try {
    engine::Value reply = co_await host.invokeMethod("capabilities");
    if (reply.isMap())
      if (const auto* device = reply.asMap().find("deviceName"); device && device->isString()) name = device->asString();
  } catch (const std::exception&) {
    // The screen keeps its default when the host cannot answer.
  }
  if (label) label->setText(QString::fromStdString(name));
}

}  // namespace

TolmiraSupportApp::TolmiraSupportApp(engine::AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), computerName_(new QLabel(this)) {
  setObjectName(QStringLiteral("tolmiraSupportApp"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Tolmira Support"), this);
  title->setObjectName(QStringLiteral("title"));
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.8);
  font.setBold(true);
  title->setFont(font);
  computerName_->setObjectName(QStringLiteral("computerName"));
  computerName_->setText(QStringLiteral("Unknown computer"));
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(computerName_, 0, Qt::AlignHCenter);
  layout->addStretch();

  engine::detach(showComputerName(engine::MethodChannel(context_.messenger, contract::kHostChannel),
                                  QPointer<QLabel>(computerName_)),
                 "the computer name");
}

}  // namespace tolmira
