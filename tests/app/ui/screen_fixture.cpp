#include "screen_fixture.h"

#include "app/session/phase_transitions.h"
#include "app/ui/elided_label.h"

namespace screen_test {

tolmira::HostCapabilities fullHost() {
  tolmira::HostCapabilities capabilities;
  capabilities.platform = "macos";
  capabilities.deviceName = "Reception PC";
  capabilities.screenShare = true;
  capabilities.remoteControl = true;
  return capabilities;
}

ScreenTest::ScreenTest() {
  host->capabilitiesValue = fullHost();
  window.resize(720, 640);
  // A phase change the table lacks fails the test.
  tolmira::setRefusedTransitionHandler([](SupportPhase from, SupportPhase to) {
    ADD_FAILURE() << "refused phase change " << tolmira::supportPhaseName(from) << " -> "
                  << tolmira::supportPhaseName(to);
  });
}

ScreenTest::~ScreenTest() {
  tolmira::setRefusedTransitionHandler({});
  delete screen_;  // before the frame scheduler and the fakes it was lent
  for (int round = 0; round < 3; ++round) {
    host->releaseAll();
    relay->releaseAll();
    store->loadScript().releaseAll();
    store->saveScript().releaseAll();
    scheduler.runAllTimers();
  }
}

void ScreenTest::mount() {
  tolmira::SupportHome home{host, relay, store, clipboard};
  tolmira::ScreenServices services{scheduler, lifecycle, frames, [](const std::string&) {}, dialogs.client};
  screen_ = new tolmira::SupportScreen(home, services, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(screen_);
  window.show();
  QApplication::setActiveWindow(&window);
  settle();
}

void ScreenTest::settle() {
  for (int round = 0; round < 5; ++round) {
    scheduler.runUntilIdle();
    QCoreApplication::processEvents();
  }
  scheduler.runUntilIdle();
}

QString ScreenTest::shownStatus() const { return find<tolmira::ElidedLabel>("connection-status")->fullText(); }

QString ScreenTest::computerLine() const { return find<tolmira::ElidedLabel>("computer-name")->fullText(); }

void ScreenTest::reachWaiting() {
  type(QStringLiteral("Ada Lovelace"));
  click(consent());
  click(button("support-action"));
  ASSERT_EQ(Access::phase(state()), SupportPhase::waiting) << shownStatus().toStdString();
}

}  // namespace screen_test
