#pragma once
// While a technician is connected through unattended access, whoever sits at
// the computer must see that it is happening and be able to end it. The
// notice is the system tray's item where the desktop has a tray, else a small
// window that stays above all others. Its text is fixed here and nothing the
// technician sends ever reaches it, so it cannot be imitated or changed from
// afar; "Stop support" ends the run.
//
// The host learns of a connected technician only from the app library's
// "startCapture" and "stopCapture": the notice follows the same activity the
// desktop is kept awake for, from an authorized capture's start to its stop.

#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

#include "os/keep_awake.h"

namespace tolmira::host {

class SupportNotice {
 public:
  static constexpr const char* kTitle = "Tolmira Support";
  static constexpr const char* kText =
      "A technician is connected to this computer through Tolmira unattended access and can see and control it.";
  static constexpr const char* kStop = "Stop support";

  // `stopSupport` runs on the main thread when "Stop support" is chosen.
  explicit SupportNotice(std::function<void()> stopSupport);
  ~SupportNotice();
  SupportNotice(const SupportNotice&) = delete;
  SupportNotice& operator=(const SupportNotice&) = delete;

  void show();
  void hide();
  // The notice window, when the desktop has no tray (for tests).
  QWidget* window() const { return window_.data(); }
  QPushButton* stopButton() const { return stopButton_.data(); }
  bool inTray() const { return tray_ != nullptr; }

 private:
  void makeTray();
  void makeWindow();

  std::function<void()> stopSupport_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QPointer<QWidget> window_;
  QPointer<QPushButton> stopButton_;
};

// Keep-awake's activity shape: each authorized capture shows the notice
// until it stops.
std::unique_ptr<os::KeepAwake> makeSupportNoticeWhileActive(std::shared_ptr<SupportNotice> notice);

}  // namespace tolmira::host
