// The X11 keep-awake's bookkeeping against a recording display session: one
// suspension for overlapping activities, power saving recorded before it is
// switched off and switched on again after, and a record a crashed run left
// undone at the next start, for its own display only.

#include "os/x11/x11_keep_awake.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tolmira::os::x11 {
namespace {

namespace fs = std::filesystem;

// The display's settings, shared by every session the test opens.
struct Display {
  std::optional<bool> powerSaving = true;  // nothing: no DPMS
  bool screenSaverSuspended = false;
  int sessions = 0;
  std::vector<std::string> log;
  // What the state file held when power saving was switched off.
  std::optional<std::string> recordAtSwitchOff;
};

class RecordingSession final : public PowerSession {
 public:
  RecordingSession(Display& display, fs::path stateFile) : display_(display), stateFile_(std::move(stateFile)) {
    ++display_.sessions;
  }
  ~RecordingSession() override { --display_.sessions; }
  void suspendScreenSaver(bool suspend) override {
    display_.screenSaverSuspended = suspend;
    display_.log.push_back(suspend ? "suspend" : "resume");
  }
  std::optional<bool> powerSaving() override { return display_.powerSaving; }
  void setPowerSaving(bool on) override {
    if (!on) {
      std::ifstream file(stateFile_);
      std::stringstream text;
      text << file.rdbuf();
      display_.recordAtSwitchOff = file ? std::optional(text.str()) : std::nullopt;
    }
    display_.powerSaving = on;
    display_.log.push_back(on ? "power saving on" : "power saving off");
  }
  void sync() override {}

 private:
  Display& display_;
  fs::path stateFile_;
};

struct X11KeepAwakeBookkeeping : testing::Test {
  fs::path folder;
  Display display;
  bool reachable = true;

  X11KeepAwakeBookkeeping() {
    std::string pattern = (fs::temp_directory_path() / "tolmira-keep-awake-XXXXXX").string();
    folder = mkdtemp(pattern.data());
  }
  ~X11KeepAwakeBookkeeping() override { fs::remove_all(folder); }

  fs::path stateFile() const { return folder / "tolmira-support" / "x11-power-saving-off"; }
  std::unique_ptr<KeepAwake> make(const std::string& on = ":3", long processId = ::getpid()) {
    return makeKeepAwake(
        stateFile(),
        [this]() -> std::unique_ptr<PowerSession> {
          if (!reachable) return nullptr;
          return std::make_unique<RecordingSession>(display, stateFile());
        },
        on, processId);
  }
  void record(const std::string& text) {
    fs::create_directories(stateFile().parent_path());
    std::ofstream(stateFile()) << text;
  }
  static long endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }
};

TEST_F(X11KeepAwakeBookkeeping, OverlappingActivitiesShareOneSuspensionAndPowerSavingComesBack) {
  auto keepAwake = make();
  EXPECT_TRUE(display.log.empty()) << "nothing to undo at start";
  auto first = keepAwake->begin("support");
  auto second = keepAwake->begin("support");
  EXPECT_EQ(display.log, (std::vector<std::string>{"suspend", "power saving off"}));
  EXPECT_EQ(display.recordAtSwitchOff, ":3\n" + std::to_string(::getpid()) + "\n") << "recorded first";
  EXPECT_EQ(display.sessions, 1) << "the suspension lasts while its connection is open";
  first.reset();
  EXPECT_EQ(display.powerSaving, false) << "the other activity still runs";
  second.reset();
  EXPECT_EQ(display.log, (std::vector<std::string>{"suspend", "power saving off", "power saving on", "resume"}));
  EXPECT_FALSE(fs::exists(stateFile()));
  EXPECT_EQ(display.sessions, 0);
}

TEST_F(X11KeepAwakeBookkeeping, PowerSavingThatIsOffOrMissingIsLeftAloneAndNotRecorded) {
  for (const std::optional<bool> powerSaving : {std::optional<bool>(false), std::optional<bool>()}) {
    display = {};
    display.powerSaving = powerSaving;
    make()->begin("support").reset();
    EXPECT_EQ(display.log, (std::vector<std::string>{"suspend", "resume"}));
    EXPECT_FALSE(fs::exists(stateFile()));
  }
}

TEST_F(X11KeepAwakeBookkeeping, WithoutARecordPowerSavingStaysOn) {
  fs::create_directories(folder);
  std::ofstream(folder / "tolmira-support") << "a file where the folder goes";
  auto keepAwake = make();
  auto activity = keepAwake->begin("support");
  EXPECT_EQ(display.powerSaving, true);
  EXPECT_EQ(display.log, (std::vector<std::string>{"suspend"}));
}

TEST_F(X11KeepAwakeBookkeeping, WithoutADisplayActivitiesDoNothing) {
  reachable = false;
  auto keepAwake = make();
  keepAwake->begin("support").reset();
  EXPECT_TRUE(display.log.empty());
}

TEST_F(X11KeepAwakeBookkeeping, ARecordACrashedRunLeftIsUndoneAtTheNextStartOnItsDisplay) {
  struct Case {
    std::string record;
    bool undone;
  };
  const Case cases[] = {
      {":3\n" + std::to_string(endedProcess()) + "\n", true},
      {":3\n" + std::to_string(::getpid()) + "\n", false},      // a run still going
      {":9\n" + std::to_string(endedProcess()) + "\n", false},  // another display
      {":3", false},                                            // not a record
  };
  for (const auto& c : cases) {
    display = {};
    display.powerSaving = false;
    record(c.record);
    make(":3", ::getpid() + 1);
    EXPECT_EQ(display.powerSaving, c.undone) << c.record;
    EXPECT_EQ(fs::exists(stateFile()), !c.undone) << c.record;
    fs::remove(stateFile());
  }
}

}  // namespace
}  // namespace tolmira::os::x11
