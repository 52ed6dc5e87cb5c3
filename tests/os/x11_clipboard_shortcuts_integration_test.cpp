// The copy and paste shortcuts on a real X server, in a terminal (xterm), a
// GTK field and a Qt field: Command+C puts the customer's selection on the
// clipboard without a keystroke (a terminal's program keeps running), and
// Command+V pastes the clipboard's text in all three (a terminal too).
//
// The clipboard is this process's Qt clipboard, as in the program, so the
// X server starts before the application.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>

#include "host/input/remote_input_controller.h"
#include "os/desktop_clipboard.h"
#include "os/input_poster.h"
#include "os/screen_capturer.h"
#include "tests/support/xvfb_server.h"

namespace {

using tolmira::host::RemoteInputController;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kWord = "tolmiraword";
constexpr const char* kPasted = "pasted text 42";

// Waits, serving this process's clipboard meanwhile, until `done` holds.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 15000) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done()) return true;
    QThread::msleep(10);
  }
  return done();
}

// One program under test, started with kWord on its first line.
class Target {
 public:
  virtual ~Target() = default;
  virtual void start(QProcess& process) = 0;
  // Pixel of the word on the screen (the window sits at the top-left).
  virtual QPoint word() const = 0;
  // True once the program shows kWord and takes keys.
  virtual bool ready(QProcess& process) = 0;
  // After the paste, whether the program got kPasted.
  virtual bool pasted(QProcess& process) = 0;
  // False when the program was interrupted.
  virtual bool stillRunning() const { return true; }
  // What the program reported, for failure messages.
  virtual std::string report() const { return {}; }
};

// Text fields that print "ready" and "text:<contents>" lines.
class PrintingField : public Target {
 public:
  bool ready(QProcess& process) override {
    read(process);
    return lines_.contains("ready");
  }
  // The pasted text replaces the selected word or joins it, as the field likes.
  bool pasted(QProcess& process) override {
    read(process);
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const QByteArray& line) { return line.startsWith("text:") && line.contains(kPasted); });
  }
  std::string report() const override { return lines_.join('|').toStdString(); }

 private:
  void read(QProcess& process) {
    while (process.canReadLine()) lines_.push_back(process.readLine().trimmed());
  }
  QList<QByteArray> lines_;
};

class QtField final : public PrintingField {
 public:
  void start(QProcess& process) override { process.start(QStringLiteral(TOLMIRA_X11_TEXT_FIELD), {kWord}); }
  QPoint word() const override { return {20, 30}; }
};

class GtkField final : public PrintingField {
 public:
  void start(QProcess& process) override {
    // The system's Python, where python3-gi puts the GTK bindings.
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOLMIRA_GTK_TEXT_FIELD), kWord});
  }
  QPoint word() const override { return {20, 30}; }
};

// A shell in xterm that shows the word, then reads one line; an interrupt
// (what Control+C would send) is written down.
class Terminal final : public Target {
 public:
  void start(QProcess& process) override {
    const QString script = QStringLiteral(
                               "cd '%1'; trap 'echo interrupted > interrupted' INT; echo %2; touch ready;"
                               " IFS= read -r line; printf '%s' \"$line\" > line; sleep 60")
                               .arg(folder_.path(), QString::fromLatin1(kWord));
    process.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x4+0+0"),
                                            QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script});
  }
  QPoint word() const override { return {12, 8}; }
  // The shell may run before xterm's window is on the screen.
  bool ready(QProcess&) override {
    return QFile::exists(folder_.filePath(QStringLiteral("ready"))) &&
           QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--class"), QStringLiteral("xterm")}) == 0;
  }
  bool pasted(QProcess&) override {
    QFile line(folder_.filePath(QStringLiteral("line")));
    return line.open(QIODevice::ReadOnly) && line.readAll() == kPasted;
  }
  bool stillRunning() const override { return !QFile::exists(folder_.filePath(QStringLiteral("interrupted"))); }

 private:
  QTemporaryDir folder_;
};

struct ClipboardShortcuts : testing::Test {
  std::unique_ptr<tolmira::os::InputPoster> poster = tolmira::os::makeXTestInputPoster();
  std::unique_ptr<tolmira::os::DesktopClipboard> desktopClipboard = tolmira::os::makeX11DesktopClipboard();
  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeX11ScreenCapturer();
  std::uint32_t display = std::get<std::vector<tolmira::os::DisplayInfo>>(capturer->shareableDisplays()).front().id;
  RemoteInputController controller{[this] { return capturer->activeDisplayBounds(display); }, *poster,
                                   desktopClipboard.get()};
  QClipboard& clipboard = *QGuiApplication::clipboard();

  void key(int code, bool down) { controller.apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}}); }
  void mouse(const char* action, QPoint at, int clicks = 1) {
    controller.apply({{"action", action},
                      {"x", double(at.x()) / (kWidth - 1)},
                      {"y", double(at.y()) / (kHeight - 1)},
                      {"clickCount", clicks}});
  }
  // The app's shortcut: Command down, the key down and up, Command up.
  void commandShortcut(int code) {
    key(55, true);
    key(code, true);
    key(code, false);
    key(55, false);
  }

  void copyThenPaste(Target& target) {
    QProcess process;
    target.start(process);
    ASSERT_TRUE(process.waitForStarted(10000));
    mouse("mouseMove", target.word());
    ASSERT_TRUE(waitUntil([&] { return target.ready(process); })) << "the program never showed the word";

    // The customer's selection: the word, double-clicked.
    mouse("mouseDown", target.word(), 1);
    mouse("mouseUp", target.word(), 1);
    mouse("mouseDown", target.word(), 2);
    mouse("mouseUp", target.word(), 2);
    QThread::msleep(300);  // let the program claim the selection
    QCoreApplication::processEvents();

    // Copy: the clipboard first holds a marker, as the app leaves it.
    clipboard.setText(QStringLiteral("marker"));
    commandShortcut(8);
    EXPECT_TRUE(waitUntil([&] { return clipboard.text() == QLatin1String(kWord); }, 3000))
        << "clipboard: " << clipboard.text().toStdString();
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(target.stillRunning()) << "the copy interrupted the program";

    // Paste: the app writes the text, then asks for Command+V.
    clipboard.setText(QString::fromLatin1(kPasted));
    commandShortcut(9);
    waitUntil([] { return false; }, 300);
    key(36, true);  // Return ends the terminal's line; a field ignores it
    key(36, false);
    EXPECT_TRUE(waitUntil([&] { return target.pasted(process); }, 5000)) << "nothing was pasted: " << target.report();
    process.kill();
    process.waitForFinished(5000);
  }
};

TEST_F(ClipboardShortcuts, InATerminal) {
  Terminal terminal;
  copyThenPaste(terminal);
}

TEST_F(ClipboardShortcuts, InAGtkField) {
  GtkField field;
  copyThenPaste(field);
}

TEST_F(ClipboardShortcuts, InAQtField) {
  QtField field;
  copyThenPaste(field);
}

}  // namespace

int main(int argc, char** argv) {
  tolmira::testing::XvfbServer server(kWidth, kHeight);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
