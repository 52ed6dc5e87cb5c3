// A real Wayland client for the wlroots tests, one window that covers the
// output. "blocks": known colour blocks on a dark ground; the line "flip" on
// standard input turns the green block magenta; prints "painted <w>x<h>".
// "input": a text field at the top left and an area that prints what the
// pointer does ("press <button> <x> <y>", "release …", "wheel <x> <y>");
// prints "ready" once the field has the keyboard focus and "text:<contents>"
// after every change.

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

class Blocks final : public QWidget {
 public:
  void flip() {
    flipped_ = !flipped_;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    painter.fillRect(100, 100, 300, 200, QColor(0xFF, 0, 0));
    painter.fillRect(700, 400, 200, 300, flipped_ ? QColor(0xFF, 0, 0xFF) : QColor(0, 0xFF, 0));
    painter.fillRect(width() - 50, height() - 50, 50, 50, QColor(0, 0, 0xFF));
    say(QStringLiteral("painted %1x%2%3").arg(width()).arg(height()).arg(flipped_ ? " flipped" : ""));
  }

 private:
  bool flipped_ = false;
};

class InputArea final : public QWidget {
 public:
  InputArea() {
    field_ = new QLineEdit(this);
    field_->setGeometry(0, 0, 400, 60);
    connect(field_, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
    field_->setFocus();
  }
  QLineEdit* field() const { return field_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override { report("press", event); }
  void mouseReleaseEvent(QMouseEvent* event) override { report("release", event); }
  void wheelEvent(QWheelEvent* event) override {
    say(QStringLiteral("wheel %1 %2").arg(event->angleDelta().x()).arg(event->angleDelta().y()));
  }

 private:
  static void report(const char* what, QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    say(QStringLiteral("%1 %2 %3 %4").arg(what).arg(int(event->button())).arg(p.x()).arg(p.y()));
  }
  QLineEdit* field_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "blocks";
  QSocketNotifier input(0, QSocketNotifier::Read);
  QTimer poll;
  std::unique_ptr<QWidget> window;
  if (mode == "input") {
    auto* area = new InputArea;
    window.reset(area);
    QObject::connect(&poll, &QTimer::timeout, [&poll, area] {
      if (area->isActiveWindow() && area->field()->hasFocus()) {
        say(QStringLiteral("ready"));
        poll.stop();
      }
    });
    poll.start(20);
  } else {
    auto* blocks = new Blocks;
    window.reset(blocks);
    QObject::connect(&input, &QSocketNotifier::activated, [blocks] {
      std::string line;
      if (!std::getline(std::cin, line)) return QApplication::quit();
      if (line == "flip") blocks->flip();
    });
  }
  window->show();
  return QApplication::exec();
}
