// A window for the desktop's integration tests, shown full screen: four
// colour blocks across the top half, a text field across the bottom half. It
// prints what reaches it, one line each, so a test can follow:
//   "ready"            shown, with the keyboard focus in the text field
//   "click:<colour>"   a left click on a block
//   "wheel:up|down|left|right"
//   "text:<contents>"  after every change of the field
//   "shift:down|up"    Shift pressed or released while the field has the keyboard

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

struct Block {
  const char* name;
  QColor colour;
};
const Block kBlocks[] = {{"red", QColor(255, 0, 0)},
                         {"green", QColor(0, 255, 0)},
                         {"blue", QColor(0, 0, 255)},
                         {"yellow", QColor(255, 255, 0)}};

class Blocks final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width() / 4;
    for (int i = 0; i < 4; ++i) painter.fillRect(i * w, 0, i == 3 ? width() - 3 * w : w, height(), kBlocks[i].colour);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int i = std::clamp(int(event->position().x()) * 4 / std::max(1, width()), 0, 3);
    say(QStringLiteral("click:") + QLatin1String(kBlocks[i].name));
  }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    if (delta.y() > 0) say(QStringLiteral("wheel:up"));
    if (delta.y() < 0) say(QStringLiteral("wheel:down"));
    if (delta.x() > 0) say(QStringLiteral("wheel:left"));
    if (delta.x() < 0) say(QStringLiteral("wheel:right"));
  }
};

// Shift on its own changes no text: a test that must know whether the
// desktop still holds it down reads these lines.
class ShiftReporter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool press = event->type() == QEvent::KeyPress;
    if (press || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Shift && !key->isAutoRepeat())
        say(press ? QStringLiteral("shift:down") : QStringLiteral("shift:up"));
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // A steady text cursor: a still window stays still, so a test can count the pictures of a still screen.
  QApplication::setCursorFlashTime(0);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* blocks = new Blocks;
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("field"));
  field->setMinimumHeight(1);
  layout->addWidget(blocks, 1);
  layout->addWidget(field, 1);
  ShiftReporter shiftReporter;
  field->installEventFilter(&shiftReporter);
  QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
  window.showFullScreen();
  field->setFocus();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (window.isActiveWindow() && field->hasFocus() && window.isFullScreen()) {
      say(QStringLiteral("ready"));
      poll.stop();
    } else {
      window.activateWindow();
    }
  });
  poll.start(50);
  return QApplication::exec();
}
