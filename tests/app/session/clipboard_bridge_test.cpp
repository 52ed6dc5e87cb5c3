// Clipboard bridging on the virtual clock: a fake clipboard, the real input
// queue over a recording host, and every answer the technician can get.

#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;
using Result = std::tuple<std::string, bool, std::string>;

const std::string kId = "Req_0123456789-abcdefghijklmnopqr";  // 32 characters
const std::string kMarker = "\u2063tolmira-copy-" + kId + "\u2063";

std::string describe(const engine::ValueMap& record) {
  return record.find("action")->asString() + "#" + std::to_string(record.find("keyCode")->asInt());
}

class ClipboardTest : public SessionTest {
 public:
  void read(bool copySelection) { deliver(relay_event::ClipboardReadRequest{kId, copySelection}); }
  void write(std::string text, bool paste) { deliver(relay_event::ClipboardWriteRequest{kId, std::move(text), paste}); }
  std::vector<std::string> keys() const {
    std::vector<std::string> names;
    for (const auto& record : host->injectedInput) names.push_back(describe(record));
    return names;
  }
  // A technician is in the session but capture has not started yet.
  void reachConnectedWithoutCapture() {
    reachWaiting();
    host->script("startCapture").hold();
    deliver(relay_event::TechnicianConnected{});
    ASSERT_FALSE(Access::capturing(state()));
  }
  static Result answered(const char* code) { return Result{kId, std::string(code) == "ok", code}; }
};

TEST_F(ClipboardTest, ARequestTheSessionCannotServeIsAnsweredUnavailable) {
  mount();
  reachWaiting();  // no technician marked connected
  clipboard->text = "secret";
  read(false);
  write("x", false);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("unavailable"), answered("unavailable")));
  EXPECT_TRUE(relay->clipboardData.empty());
  EXPECT_TRUE(clipboard->writes.empty());
}

TEST_F(ClipboardTest, WritesUpTo64KiBAndRefusesOneByteMore) {
  mount();
  reachCapturing();
  write(std::string(65536, 'a'), false);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("ok")));
  EXPECT_EQ(clipboard->text, std::string(65536, 'a'));
  EXPECT_EQ(status(), "Your technician pasted clipboard text.");

  write(std::string(65537, 'b'), false);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("ok"), answered("too_large")));
  EXPECT_EQ(clipboard->text, std::string(65536, 'a')) << "the clipboard is untouched";
}

TEST_F(ClipboardTest, AWriteTheClipboardRefusesIsAnsweredWriteFailed) {
  mount();
  reachCapturing();
  clipboard->writeFailure = std::make_exception_ptr(std::runtime_error("no owner"));
  write("text", true);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("write_failed")));
  EXPECT_TRUE(host->injectedInput.empty()) << "nothing to paste";
}

TEST_F(ClipboardTest, PasteReleasesHeldInputThenSendsCommandVAfterEarlierInput) {
  mount();
  reachCapturing();
  host->script("injectInput").hold();
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", 56}}});
  journal->clear();
  write("hello", true);
  EXPECT_TRUE(relay->clipboardResults.empty()) << "the paste waits for the input under way";
  host->script("injectInput").releaseAll();
  settle();
  EXPECT_THAT(keys(), ElementsAre("keyDown#56", "keyDown#55", "keyDown#9", "keyUp#9", "keyUp#55"));
  EXPECT_THAT(journalOf("host."), ElementsAre("host.releaseInput", "host.injectInput", "host.injectInput",
                                              "host.injectInput", "host.injectInput"))
      << "held keys are let go, after the key under way, before the shortcut";
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("ok")));
  EXPECT_EQ(clipboard->text, "hello");
}

TEST_F(ClipboardTest, APasteThatCannotBeSentKeepsTheTextAndAnswersInputFailed) {
  mount();
  reachConnectedWithoutCapture();
  write("kept", true);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("input_failed")));
  EXPECT_EQ(clipboard->text, "kept");
  EXPECT_TRUE(host->injectedInput.empty());
}

TEST_F(ClipboardTest, AKeySequenceTheHostRefusesLeavesNoKeyDown) {
  mount();
  reachCapturing();
  host->script("injectInput").fail(engine::PlatformError("bad_input", "Invalid remote input."));
  write("text", true);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("input_failed")));
  EXPECT_EQ(host->script("releaseInput").calls(), 2) << "the barrier's release, then one after the failure";
}

TEST_F(ClipboardTest, ASelectionCopySendsWhatTheApplicationCopied) {
  mount();
  reachCapturing();
  clipboard->text = "before";
  clipboard->beforeRead = [this](int read) {
    if (read == 4) clipboard->text = "the selection";  // the third poll sees it
  };
  read(true);
  EXPECT_THAT(clipboard->writes, ElementsAre(kMarker));
  EXPECT_THAT(keys(), ElementsAre("keyDown#55", "keyDown#8", "keyUp#8", "keyUp#55"));
  advance(100ms);
  EXPECT_TRUE(relay->clipboardData.empty());
  advance(50ms);
  EXPECT_THAT(relay->clipboardData, ElementsAre(std::make_pair(kId, std::string("the selection"))));
  EXPECT_TRUE(relay->clipboardResults.empty()) << "the data is the answer";
  EXPECT_EQ(clipboard->text, "the selection") << "the copied selection stays";
  EXPECT_EQ(status(), "Selected text copied to your technician.");
}

TEST_F(ClipboardTest, NothingSelectedIsUnavailableAfterTenPollsAndRestoresThePreviousText) {
  mount();
  reachCapturing();
  clipboard->text = "before";
  read(true);
  advance(450ms);
  EXPECT_TRUE(relay->clipboardResults.empty());
  advance(50ms);
  EXPECT_EQ(clipboard->reads, 11) << "one read of the previous content, then ten polls";
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("unavailable")));
  EXPECT_EQ(clipboard->text, "before");
}

TEST_F(ClipboardTest, ASelectionCopyWithoutCaptureRestoresThePreviousContent) {
  mount();
  reachConnectedWithoutCapture();
  clipboard->text = "before";
  read(true);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("input_failed")));
  EXPECT_THAT(clipboard->writes, ElementsAre(kMarker, "before"));
  EXPECT_TRUE(host->injectedInput.empty());
}

TEST_F(ClipboardTest, APollThatFailsRestoresThePreviousContentEvenWhenThereWasNone) {
  mount();
  reachCapturing();
  clipboard->beforeRead = [this](int read) {
    if (read == 3) clipboard->readFailure = std::make_exception_ptr(std::runtime_error("gone"));
  };
  read(true);
  advance(100ms);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("read_failed")));
  EXPECT_EQ(clipboard->text, "") << "no text before: the marker is replaced by nothing";
}

TEST_F(ClipboardTest, ALargeSelectionIsTooLargeAndStaysOnTheClipboard) {
  mount();
  reachCapturing();
  clipboard->beforeRead = [this](int read) {
    if (read == 2) clipboard->text = std::string(70000, 's');
  };
  read(true);
  advance(50ms);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("too_large")));
  EXPECT_EQ(clipboard->text, std::string(70000, 's'));
}

TEST_F(ClipboardTest, ASelectionCopyWhoseFirstStepsFailSendsNoKeys) {
  mount();
  reachCapturing();
  clipboard->readFailure = std::make_exception_ptr(std::runtime_error("locked"));
  read(true);
  clipboard->readFailure = nullptr;
  clipboard->writeFailure = std::make_exception_ptr(std::runtime_error("locked"));
  read(true);
  EXPECT_THAT(relay->clipboardResults, ElementsAre(answered("read_failed"), answered("write_failed")));
  EXPECT_TRUE(host->injectedInput.empty());
}

TEST_F(ClipboardTest, APlainReadAnswersWithTheTextOrACode) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool fails;
    const char* code;  // nullptr: answered with the data
  };
  const std::string fiftyMegabytes(50u << 20, 'z');
  for (const Case& c :
       {Case{"text", std::string("hello"), false, nullptr},
        Case{"exactly 64 KiB", std::string(65536, 'k'), false, nullptr},
        Case{"no text", std::nullopt, false, "unavailable"}, Case{"50 MB", fiftyMegabytes, false, "too_large"},
        Case{"read fails", std::string("x"), true, "read_failed"}}) {
    SCOPED_TRACE(c.name);
    relay->clipboardResults.clear();
    relay->clipboardData.clear();
    if (relay->enrollCalls.empty()) {
      mount();
      reachCapturing();
    }
    clipboard->text = c.text;
    clipboard->readFailure = c.fails ? std::make_exception_ptr(std::runtime_error("x")) : nullptr;
    read(false);
    if (c.code) {
      EXPECT_THAT(relay->clipboardResults, ElementsAre(answered(c.code)));
      EXPECT_TRUE(relay->clipboardData.empty());
    } else {
      ASSERT_EQ(relay->clipboardData.size(), 1u);
      EXPECT_EQ(relay->clipboardData[0].second, *c.text);
      EXPECT_TRUE(relay->clipboardResults.empty());
    }
    EXPECT_TRUE(host->injectedInput.empty()) << "a plain read presses no keys";
  }
}

}  // namespace
}  // namespace session_test
