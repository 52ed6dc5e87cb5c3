// The clipboard through data control under a real headless sway, with
// wl-clipboard's wl-copy and wl-paste as the other program: text the other
// program copies is read (large, too long, malformed UTF-8, none at all),
// text set here is pasted there, and another program's copy takes over.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <vector>

#include "headless_sway.h"
#include "os/wayland/wlroots/data_control_clipboard.h"

namespace {

using tolmira::testing::HeadlessSway;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "wlroots_clipboard_integration_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string text;
  while (text.size() + piece.size() <= bytes) text += piece;
  return text;
}

struct WlrootsClipboard : testing::Test {
  QCoreApplication& app = application();
  HeadlessSway sway{640, 480};
  std::unique_ptr<tolmira::os::TextClipboard> clipboard = tolmira::os::makeDataControlClipboard();
  std::vector<std::unique_ptr<QProcess>> copiers;

  void SetUp() override {
    ASSERT_NE(clipboard, nullptr) << "sway offers data control; the clipboard must open";
    for (const char* program : {"wl-copy", "wl-paste"}) {
      ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty())
          << program << " (package wl-clipboard) is missing";
    }
  }

  void TearDown() override {
    for (auto& copier : copiers) {
      copier->kill();
      copier->waitForFinished(5000);
    }
  }

  // The other program copies `bytes` as `type` and keeps serving them.
  void peerCopies(const std::string& bytes, const char* type = "text/plain;charset=utf-8") {
    auto copier = std::make_unique<QProcess>();
    copier->start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--type"), type});
    ASSERT_TRUE(copier->waitForStarted(5000));
    copier->write(bytes.data(), qint64(bytes.size()));
    copier->closeWriteChannel();
    copiers.push_back(std::move(copier));
  }

  // Reads until the clipboard shows `wanted` (the other program needs a
  // moment to take the clipboard); the last reading otherwise.
  tolmira::os::ClipboardText readUntil(const std::optional<std::string>& wanted) {
    QElapsedTimer waited;
    waited.start();
    tolmira::os::ClipboardText last;
    while (waited.elapsed() < 15000) {
      app.processEvents(QEventLoop::AllEvents, 20);
      last = clipboard->read();
      if (last.readable && last.text == wanted) break;
    }
    return last;
  }

  // What the other program pastes; this thread's event loop serves it.
  std::string peerPastes() {
    QProcess paster;
    paster.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"),
                                              QStringLiteral("text/plain;charset=utf-8")});
    EXPECT_TRUE(paster.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    QByteArray pasted;
    while (paster.state() != QProcess::NotRunning && waited.elapsed() < 15000) {
      app.processEvents(QEventLoop::AllEvents, 20);
      pasted += paster.readAllStandardOutput();
    }
    EXPECT_EQ(paster.state(), QProcess::NotRunning) << "wl-paste never finished";
    pasted += paster.readAllStandardOutput();
    return pasted.toStdString();
  }
};

TEST_F(WlrootsClipboard, TextTheOtherProgramCopiedIsRead) {
  const std::string big = repeated("Grüße \U0001F600 ", 300'000);  // far more than a pipe holds at once
  for (const std::string& text : {std::string("hello from the other program"),
                                  std::string("Grüße \U0001F600\nline two"), std::string("   "), big}) {
    peerCopies(text);
    const tolmira::os::ClipboardText read = readUntil(text);
    EXPECT_TRUE(read.readable);
    ASSERT_TRUE(read.text.has_value());
    EXPECT_EQ(read.text->size(), text.size());
    EXPECT_TRUE(*read.text == text) << "text of " << text.size() << " bytes read back wrong";
  }
}

TEST_F(WlrootsClipboard, ATooLongTextArrivesCutButStillTooLong) {
  peerCopies(std::string(3u << 20, 'a'));
  tolmira::os::ClipboardText read;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 15000 && !(read.text && read.text->size() > 1000)) {
    app.processEvents(QEventLoop::AllEvents, 20);
    read = clipboard->read();
  }
  ASSERT_TRUE(read.text.has_value());
  EXPECT_GT(read.text->size(), 65536u) << "must still be seen as too long for the technician";
  EXPECT_LE(read.text->size(), (1u << 20) + 1) << "reads no more than it may use";
}

TEST_F(WlrootsClipboard, MalformedUtf8BecomesReplacementCharacters) {
  peerCopies("caf\xE9 \xFF!");
  const tolmira::os::ClipboardText read = readUntil(std::string("caf\xEF\xBF\xBD \xEF\xBF\xBD!"));
  EXPECT_TRUE(read.readable);
  EXPECT_EQ(read.text, std::optional<std::string>("caf\xEF\xBF\xBD \xEF\xBF\xBD!"));
}

TEST_F(WlrootsClipboard, AClipboardWithoutTextHoldsNoText) {
  const tolmira::os::ClipboardText fresh = clipboard->read();
  EXPECT_TRUE(fresh.readable);
  EXPECT_EQ(fresh.text, std::nullopt);
  // Text first, seen, so that the picture is seen to replace it.
  peerCopies("not a picture");
  EXPECT_EQ(readUntil(std::string("not a picture")).text, std::optional<std::string>("not a picture"));
  peerCopies("\x89PNG\r\n\x1a\n", "image/png");
  const tolmira::os::ClipboardText picture = readUntil(std::nullopt);
  EXPECT_TRUE(picture.readable);
  EXPECT_EQ(picture.text, std::nullopt);
}

TEST_F(WlrootsClipboard, TextSetHereIsPastedByTheOtherProgram) {
  for (const std::string& text : {std::string("from the technician"), std::string("Grüße \U0001F600\n\ttabbed"),
                                  repeated("0123456789abcdef", 200'000)}) {
    ASSERT_TRUE(clipboard->write(text));
    EXPECT_EQ(clipboard->read().text, std::optional<std::string>(text)) << "our own text, read without a wait";
    const std::string pasted = peerPastes();
    EXPECT_EQ(pasted.size(), text.size());
    EXPECT_TRUE(pasted == text) << "text of " << text.size() << " bytes pasted wrong";
  }
  // Another program's copy replaces ours.
  peerCopies("theirs now");
  EXPECT_EQ(readUntil(std::string("theirs now")).text, std::optional<std::string>("theirs now"));
}

}  // namespace
