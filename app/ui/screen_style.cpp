#include "app/ui/screen_style.h"

#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "app/session/support_phase.h"

namespace tolmira::screen_style {

namespace {

// Colours: ink #0F1E33, muted #5B6B82, brand blue #1F63E0, danger #C8372D,
// success #1E8E5A, page #EEF2F7, lines #D6DEE9.
const char* const kStyleSheet = R"(
#support-home { background: #EEF2F7; }
QScrollArea, QScrollArea > QWidget > QWidget#support-page { background: transparent; border: none; }
#brand-tagline { color: rgba(255, 255, 255, 0.86); font-size: 13px; }
#brand-wordmark { color: white; font-size: 22px; font-weight: 700; }
#app-version { color: rgba(255, 255, 255, 0.78); font-size: 11px; font-weight: 600; letter-spacing: 1.4px; }

#support-card, #connection-status-card {
  background: #FFFFFF; border: 1px solid #D6DEE9; border-radius: 14px;
}
#card-divider { background: #E6EBF2; border: none; }
#support-heading { color: #0F1E33; font-size: 24px; font-weight: 700; }
#support-introduction { color: #4A5A70; font-size: 15px; }
#name-label { color: #5B6B82; font-size: 11px; font-weight: 700; letter-spacing: 1.3px; }
#end-access-note { color: #5B6B82; font-size: 12px; }
#computer-name { color: #4A5A70; font-size: 13px; }

QLineEdit#customer-name, QLineEdit#chat-input {
  color: #0F1E33; background: #FFFFFF; font-size: 15px;
  border: 1px solid #C3CEDC; border-radius: 9px; padding: 9px 12px; min-height: 22px;
  selection-background-color: #1F63E0;
}
QLineEdit#customer-name:hover, QLineEdit#chat-input:hover { border-color: #9DB0C8; }
QLineEdit#customer-name:focus, QLineEdit#chat-input:focus { border: 2px solid #1F63E0; padding: 8px 11px; }
QLineEdit#customer-name:disabled { color: #5B6B82; background: #F3F6FA; border-color: #DDE4EE; }

#consent-text { color: #0F1E33; font-size: 14px; padding-top: 2px; }
#consent-text:disabled { color: #6B7A90; }
QPushButton {
  font-size: 14px; font-weight: 700; border-radius: 9px; padding: 10px 18px; min-height: 20px;
  color: #1F63E0; background: #FFFFFF; border: 1.5px solid #1F63E0;
  outline: none; /* the darker border shows focus; the style's dotted box inside it only adds noise */
}
QPushButton[compact="true"] { font-size: 12px; padding: 6px 14px; min-height: 16px; }
QPushButton:hover { background: #EEF4FE; }
QPushButton:pressed { background: #DCE7FD; }
QPushButton:focus { border: 2px solid #0B2A4F; }
QPushButton:disabled { color: #9AA8BB; background: #F6F8FB; border: 1.5px solid #D6DEE9; }
QPushButton[filled="true"] { color: #FFFFFF; background: #1F63E0; border: 2px solid #1F63E0; }
QPushButton[filled="true"]:hover { background: #1A55C4; border-color: #1A55C4; }
QPushButton[filled="true"]:pressed { background: #164AAB; }
QPushButton[filled="true"]:focus { border: 2px solid #0B2A4F; }
QPushButton[filled="true"]:disabled { color: #FFFFFF; background: #AEBCD0; border-color: #AEBCD0; }
QPushButton#stop-support[filled="true"] { background: #C8372D; border-color: #C8372D; }
QPushButton#stop-support[filled="true"]:hover { background: #AE2D24; border-color: #AE2D24; }
QPushButton#stop-support[filled="true"]:focus { border: 2px solid #5E1410; }

#connection-status { color: #0F1E33; font-size: 14px; font-weight: 500; }
#status-title { color: #5B6B82; font-size: 11px; font-weight: 700; letter-spacing: 1.3px; }
#status-dot { border-radius: 6px; min-width: 12px; max-width: 12px; min-height: 12px; max-height: 12px; }
#connection-status-card[tone="idle"] #status-dot { background: #8FA1B8; }
#connection-status-card[tone="busy"] #status-dot { background: #1F63E0; }
#connection-status-card[tone="waiting"] #status-dot { background: #E3A008; }
#connection-status-card[tone="connected"] #status-dot { background: #1E8E5A; }
#connection-status-card[tone="paused"] #status-dot { background: #E3A008; }
#connection-status-card[tone="error"] #status-dot { background: #C8372D; }
#connection-status-card[tone="error"] { border-color: #F0C4C0; background: #FFF8F7; }
#connection-status-card[tone="connected"] { border-color: #BFE3CF; background: #F6FCF8; }

QDialog#chat-files-dialog { background: #EEF2F7; }
#chat-title { color: #0F1E33; font-size: 18px; font-weight: 700; }
QListWidget#chat-history {
  background: #FFFFFF; border: 1px solid #D6DEE9; border-radius: 12px; padding: 4px; font-size: 14px;
}
QToolButton#chat-send {
  color: #FFFFFF; background: #1F63E0; border: 2px solid #1F63E0; border-radius: 9px;
  font-size: 14px; font-weight: 700; padding: 8px 18px; min-height: 20px;
}
QToolButton#chat-send:hover { background: #1A55C4; border-color: #1A55C4; }
QToolButton#chat-send:pressed { background: #164AAB; }
QToolButton#chat-send:focus { border-color: #0B2A4F; }
QToolButton#chat-close { background: transparent; border: 1px solid transparent; border-radius: 6px; padding: 4px; }
QToolButton#chat-close:hover { background: #DCE4EE; }
QToolButton#chat-close:focus { border-color: #0B2A4F; }
#transfer-status { color: #4A5A70; font-size: 13px; }
QProgressBar#transfer-progress {
  color: #0F1E33; background: #FFFFFF; border: 1px solid #D6DEE9; border-radius: 6px;
  min-height: 20px; text-align: center; font-size: 12px;
}
QProgressBar#transfer-progress::chunk { background: #9CC0F7; border-radius: 5px; }
)";

}  // namespace

void apply(QWidget* root) {
  // Light whatever the desktop's theme: the colours above assume it.
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF7));
  palette.setColor(QPalette::WindowText, QColor(0x0F, 0x1E, 0x33));
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, QColor(0x0F, 0x1E, 0x33));
  palette.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x98, 0xAC));
  palette.setColor(QPalette::Button, Qt::white);
  palette.setColor(QPalette::ButtonText, QColor(0x1F, 0x63, 0xE0));
  palette.setColor(QPalette::Highlight, QColor(0x1F, 0x63, 0xE0));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  root->setPalette(palette);
  root->setAutoFillBackground(true);

  // The first of the preferred families this desktop has, for every control.
  const QStringList installed = QFontDatabase::families();
  QString family = QFont().defaultFamily();
  for (const char* preferred : {"Inter", "Cantarell", "Noto Sans", "Ubuntu", "DejaVu Sans"}) {
    if (installed.contains(QString::fromUtf8(preferred))) {
      family = QString::fromUtf8(preferred);
      break;
    }
  }
  QFont font = root->font();
  font.setFamily(family);
  font.setStyleHint(QFont::SansSerif);
  root->setFont(font);
  root->setStyleSheet(QStringLiteral("* { font-family: \"%1\"; }\n").arg(family) + QString::fromUtf8(kStyleSheet));
}

QString statusTone(SupportPhase phase, bool recovering) {
  switch (phase) {
    case SupportPhase::idle:
      return QStringLiteral("idle");
    case SupportPhase::requestingPermission:
    case SupportPhase::connecting:
      return QStringLiteral("busy");
    case SupportPhase::waiting:
      return QStringLiteral("waiting");
    case SupportPhase::connected:
      return recovering ? QStringLiteral("paused") : QStringLiteral("connected");
    case SupportPhase::error:
      return QStringLiteral("error");
  }
  return QStringLiteral("idle");
}

}  // namespace tolmira::screen_style
