#include "host/shell/support_notice.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace tolmira::host {
namespace {

// The notice window has no close button, and refuses a close from the
// window manager: it goes only when support ends. Any other close (the
// application's quit closes every window first, and stops if one refuses)
// is accepted, so a termination signal still ends the run.
class NoticeWindow final : public QWidget {
 public:
  NoticeWindow()
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (event->spontaneous())
      event->ignore();
    else
      event->accept();
  }
};

QIcon noticeIcon() {
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0xd9, 0x3a, 0x2b));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(4, 4, 56, 56);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(36);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("T"));
  return QIcon(picture);
}

}  // namespace

SupportNotice::SupportNotice(std::function<void()> stopSupport) : stopSupport_(std::move(stopSupport)) {}

SupportNotice::~SupportNotice() { delete window_.data(); }

void SupportNotice::makeTray() {
  tray_ = std::make_unique<QSystemTrayIcon>(noticeIcon());
  tray_->setToolTip(QString::fromUtf8(kText));
  auto* menu = new QMenu;
  QObject::connect(tray_.get(), &QObject::destroyed, menu, &QObject::deleteLater);
  QAction* stop = menu->addAction(QString::fromUtf8(kStop));
  QObject::connect(stop, &QAction::triggered, menu, [this] { stopSupport_(); });
  tray_->setContextMenu(menu);
}

void SupportNotice::makeWindow() {
  auto* window = new NoticeWindow;
  window->setWindowTitle(QString::fromUtf8(kTitle));
  window->setWindowIcon(noticeIcon());
  window->setObjectName(QStringLiteral("supportNotice"));
  auto* layout = new QVBoxLayout(window);
  auto* text = new QLabel(QString::fromUtf8(kText), window);
  text->setWordWrap(true);
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  auto* stop = new QPushButton(QString::fromUtf8(kStop), window);
  stop->setDefault(true);
  QObject::connect(stop, &QPushButton::clicked, window, [this] { stopSupport_(); });
  layout->addWidget(stop, 0, Qt::AlignRight);
  window->setFixedWidth(380);
  window->adjustSize();
  // Top right of the screen, where it covers the least.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->move(area.right() - window->width() - 16, area.top() + 16);
  }
  window_ = window;
  stopButton_ = stop;
}

void SupportNotice::show() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!tray_) makeTray();
    tray_->show();
    tray_->showMessage(QString::fromUtf8(kTitle), QString::fromUtf8(kText), QSystemTrayIcon::Warning);
    return;
  }
  if (!window_) makeWindow();
  window_->show();
  window_->raise();
}

void SupportNotice::hide() {
  if (tray_) tray_->hide();
  if (window_) window_->hide();
}

namespace {

class NoticeWhileActive final : public os::KeepAwake {
 public:
  explicit NoticeWhileActive(std::shared_ptr<SupportNotice> notice) : notice_(std::move(notice)) {}
  std::unique_ptr<Activity> begin(const std::string&) override {
    if (active_->count++ == 0) notice_->show();
    return std::make_unique<Shown>(notice_, active_);
  }

 private:
  struct Count {
    int count = 0;
  };
  class Shown final : public Activity {
   public:
    Shown(std::shared_ptr<SupportNotice> notice, std::shared_ptr<Count> active)
        : notice_(std::move(notice)), active_(std::move(active)) {}
    ~Shown() override {
      if (--active_->count == 0) notice_->hide();
    }

   private:
    std::shared_ptr<SupportNotice> notice_;
    std::shared_ptr<Count> active_;
  };

  std::shared_ptr<SupportNotice> notice_;
  std::shared_ptr<Count> active_ = std::make_shared<Count>();
};

}  // namespace

std::unique_ptr<os::KeepAwake> makeSupportNoticeWhileActive(std::shared_ptr<SupportNotice> notice) {
  return std::make_unique<NoticeWhileActive>(std::move(notice));
}

}  // namespace tolmira::host
