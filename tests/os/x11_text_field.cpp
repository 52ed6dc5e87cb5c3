// A real X text field for the input tests: one line edit on the X server
// named by $DISPLAY, holding the text given as the first argument. It prints
// "ready" once it has the keyboard focus, "text:<contents>" after every change
// and "wheel:<x>,<y>" (Qt's angle delta, positive up and left) for every wheel
// turn over it, so a test can follow what was typed and scrolled.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  QLineEdit field;
  field.setObjectName(QStringLiteral("field"));
  field.setGeometry(0, 0, 400, 60);
  if (argc > 1) field.setText(QString::fromLocal8Bit(argv[1]));
  QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
    std::printf("text:%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  });
  // Reports every wheel turn the server delivers over the field.
  struct WheelReporter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        std::printf("wheel:%d,%d\n", delta.x(), delta.y());
        std::fflush(stdout);
      }
      return false;
    }
  } wheels;
  field.installEventFilter(&wheels);
  field.show();
  field.activateWindow();
  field.setFocus();
  // Reports readiness once the window is shown and focused.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (field.isActiveWindow() && field.hasFocus()) {
      std::printf("ready\n");
      std::fflush(stdout);
      poll.stop();
    } else {
      field.activateWindow();
    }
  });
  poll.start(20);
  return QApplication::exec();
}
