#include "os/x11/x11_keep_awake.h"

#include <signal.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "os/files/atomic_file.h"
#include "os/files/config_folder.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace x11 {
namespace {

class XcbPowerSession final : public PowerSession {
 public:
  explicit XcbPowerSession(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        screenSaver_(connection_->hasExtension("MIT-SCREEN-SAVER")),
        dpms_(connection_->hasExtension("DPMS")) {}

  void suspendScreenSaver(bool suspend) override {
    if (screenSaver_ && !connection_->broken()) xcb_screensaver_suspend(connection_->get(), suspend ? 1 : 0);
  }
  std::optional<bool> powerSaving() override {
    if (!dpms_) return std::nullopt;
    Reply<xcb_dpms_info_reply_t> info(
        xcb_dpms_info_reply(connection_->get(), xcb_dpms_info(connection_->get()), nullptr));
    if (!info) return std::nullopt;
    return info->state != 0;
  }
  void setPowerSaving(bool on) override {
    if (!dpms_ || connection_->broken()) return;
    on ? xcb_dpms_enable(connection_->get()) : xcb_dpms_disable(connection_->get());
  }
  void sync() override {
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_->get(), xcb_get_input_focus(connection_->get()), nullptr));
  }

 private:
  std::unique_ptr<Connection> connection_;
  bool screenSaver_;
  bool dpms_;
};

// "<display>\n<process id>\n": which display was left without power saving,
// by which run.
struct Record {
  std::string display;
  long processId;
};

std::string recordText(const Record& record) { return record.display + "\n" + std::to_string(record.processId) + "\n"; }

bool hasEnded(long processId) {
  return processId <= 0 || (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH);
}

class X11KeepAwake final : public KeepAwake {
 public:
  X11KeepAwake(std::filesystem::path stateFile, PowerSessionOpener open, Record self)
      : stateFile_(std::move(stateFile)), open_(std::move(open)), self_(std::move(self)) {
    restoreAfterCrash();
  }

  std::unique_ptr<Activity> begin(const std::string&) override {
    if (state_->activities++ == 0) suspend();
    return std::make_unique<Held>(*this);
  }

 private:
  struct State {
    std::unique_ptr<PowerSession> session;
    bool restorePowerSaving = false;
    int activities = 0;
  };

  class Held final : public Activity {
   public:
    explicit Held(X11KeepAwake& owner) : owner_(owner) {}
    ~Held() override {
      if (--owner_.state_->activities == 0) owner_.resume();
    }

   private:
    X11KeepAwake& owner_;
  };

  void suspend() {
    State& s = *state_;
    s.session = open_();
    if (!s.session) return;
    s.session->suspendScreenSaver(true);
    if (s.session->powerSaving().value_or(false)) {
      // Recorded before it is switched off, so a crash cannot lose it;
      // without the record power saving stays on rather than risk leaving
      // it off for good.
      try {
        std::error_code ignored;
        std::filesystem::create_directories(stateFile_.parent_path(), ignored);
        writeFileAtomically(stateFile_, recordText(self_), "power-saving state");
        s.restorePowerSaving = true;
        s.session->setPowerSaving(false);
      } catch (const FileError&) {
      }
    }
    s.session->sync();
  }

  void resume() {
    State& s = *state_;
    if (s.session) {
      if (s.restorePowerSaving) s.session->setPowerSaving(true);
      s.session->suspendScreenSaver(false);
      s.session->sync();
    }
    if (s.restorePowerSaving) {
      std::error_code ignored;
      std::filesystem::remove(stateFile_, ignored);
    }
    s.restorePowerSaving = false;
    s.session.reset();
  }

  // A record left by a run that ended during an activity: power saving on
  // that display is switched back on. A record for another display waits
  // for a run on that one; one of a run still going is its own.
  void restoreAfterCrash() {
    std::optional<std::string> text;
    try {
      text = readWholeFile(stateFile_);
    } catch (const FileError&) {
      return;
    }
    if (!text) return;
    const std::size_t end = text->find('\n');
    if (end == std::string::npos || text->substr(0, end) != self_.display) return;
    if (!hasEnded(std::strtol(text->c_str() + end + 1, nullptr, 10))) return;
    const auto session = open_();
    if (!session) return;
    session->setPowerSaving(true);
    session->sync();
    std::error_code ignored;
    std::filesystem::remove(stateFile_, ignored);
  }

  std::filesystem::path stateFile_;
  PowerSessionOpener open_;
  Record self_;
  std::unique_ptr<State> state_ = std::make_unique<State>();
};

}  // namespace

std::unique_ptr<KeepAwake> makeKeepAwake(const std::filesystem::path& stateFile, PowerSessionOpener open,
                                         std::string display, long processId) {
  return std::make_unique<X11KeepAwake>(stateFile, std::move(open), Record{std::move(display), processId});
}

std::unique_ptr<PowerSession> openXcbPowerSession() {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  return std::make_unique<XcbPowerSession>(std::move(connection));
}

}  // namespace x11

std::unique_ptr<KeepAwake> makeX11KeepAwake(const std::filesystem::path& stateFile) {
  const char* display = std::getenv("DISPLAY");
  return x11::makeKeepAwake(stateFile, x11::openXcbPowerSession, display ? display : "", ::getpid());
}

std::filesystem::path defaultX11KeepAwakeStateFile() {
  return userConfigFolder() / "tolmira-support" / "x11-power-saving-off";
}

}  // namespace tolmira::os
