// The customer's desktop for the end-to-end suite: a window at a fixed place
// with four blocks of known colours and one real text field, on the X server
// named by $DISPLAY.
//
// It speaks one line at a time. On standard output: "layout <json>" once it is
// on screen (the blocks' and the field's places in screen pixels),
// "focus:field" when the field gets the keyboard and "text:<contents>" after
// every change of it. On standard input: "layout" asks for the layout again,
// "held" answers "held:<X key codes held down>" and "buttons:<mouse button
// bits>" from the server's own state.
//
// For the latency benchmark (bench/e2e/): "flip" repaints the first block in
// the other of two colours and answers "flipped <µs since the epoch before
// drawing> <r,g,b>"; a mouse press on the window says "press <µs since the
// epoch>" as soon as the event arrives.

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Block {
  QColor colour;
  QRect rect;  // in the window
};

long long microsecondsSinceEpoch() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Saturated colours far apart, so codec noise cannot turn one into another.
std::array<Block, 4> blocks{{
    {QColor(230, 40, 40), QRect(0, 0, 200, 130)},
    {QColor(40, 190, 70), QRect(200, 0, 200, 130)},
    {QColor(40, 80, 230), QRect(0, 130, 200, 130)},
    {QColor(240, 210, 40), QRect(200, 130, 200, 130)},
}};

class Desktop : public QWidget {
 public:
  Desktop() {
    setWindowTitle(QStringLiteral("Tolmira E2E desktop"));
    setFixedSize(400, 360);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("field"));
    field_->setGeometry(20, 280, 360, 60);
    // Only a click gives it the keyboard: the technician must click into it.
    field_->setFocusPolicy(Qt::ClickFocus);
    connect(field_, &QLineEdit::textChanged, this, [](const QString& text) { say("text:" + text.toStdString()); });
    // Typing can start once the field has the keyboard.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now == field_) say("focus:field");
    });
  }

  // Draws the first block in its other colour, at once.
  void flip() {
    const long long before = microsecondsSinceEpoch();
    const QColor next = blocks[0].colour == kFirst ? kFlipped : kFirst;
    blocks[0].colour = next;
    repaint(blocks[0].rect);
    say("flipped " + std::to_string(before) + " " + std::to_string(next.red()) + "," + std::to_string(next.green()) +
        "," + std::to_string(next.blue()));
  }

  static void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  std::string layout() const {
    auto rect = [this](const QRect& r) {
      const QPoint p = mapToGlobal(r.topLeft());
      return "[" + std::to_string(p.x()) + "," + std::to_string(p.y()) + "," + std::to_string(r.width()) + "," +
             std::to_string(r.height()) + "]";
    };
    std::string text;
    for (const Block& b : blocks) {
      if (!text.empty()) text += ",";
      text += "{\"rgb\":[" + std::to_string(b.colour.red()) + "," + std::to_string(b.colour.green()) + "," +
              std::to_string(b.colour.blue()) + "],\"rect\":" + rect(b.rect) + "}";
    }
    return "layout {\"blocks\":[" + text + "],\"field\":" + rect(field_->geometry()) + "}";
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { say("press " + std::to_string(microsecondsSinceEpoch())); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(250, 250, 250));
    for (const Block& b : blocks) painter.fillRect(b.rect, b.colour);
    if (!announced_) {
      announced_ = true;
      say(layout());
    }
  }

 private:
  static inline const QColor kFirst{230, 40, 40};
  static inline const QColor kFlipped{40, 220, 220};
  QLineEdit* field_ = nullptr;
  bool announced_ = false;
};

// What the X server itself holds down, whoever pressed it.
std::string heldState() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::string keys;
  std::string buttons = "?";
  if (!xcb_connection_has_error(c)) {
    if (auto* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
      for (int code = 8; code < 256; ++code)
        if (keymap->keys[code / 8] & (1 << (code % 8))) keys += (keys.empty() ? "" : " ") + std::to_string(code);
      std::free(keymap);
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
      buttons = std::to_string(pointer->mask & 0x1f00);
      std::free(pointer);
    }
  }
  xcb_disconnect(c);
  return "held:" + keys + "\nbuttons:" + buttons;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  Desktop desktop;
  // Left of where the agent's window opens (the middle of a 1600 x 900
  // screen), so both stay in view.
  desktop.move(16, 60);
  desktop.show();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[512];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      QApplication::quit();
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line == "layout") Desktop::say(desktop.layout());
      if (line == "held") Desktop::say(heldState());
      if (line == "flip") desktop.flip();
    }
  });
  return QApplication::exec();
}
