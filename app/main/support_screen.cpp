// The support screen: its widgets, made once, and `build`, which brings them
// in line with the session's state after every state change.

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "app/main/brand_button.h"
#include "app/main/consent_row.h"
#include "app/main/elided_label.h"
#include "app/main/matched_header.h"
#include "app/main/screen_style.h"
#include "app/main/support_home.h"
#include "app/main/support_texts.h"
#include "contract/capability_keys.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QLabel* makeLabel(const char* name, const QString& content, QWidget* parent) {
  auto* label = new QLabel(content, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A hairline between the form and the computer's details.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("card-divider"));
  line->setFixedHeight(1);
  return line;
}

void restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

bool isInside(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

void _SupportHomeState::_createWidgets() {
  screen_style::apply(this);
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);  // where focus rests while every control is locked

  header_ = new _MatchedHeader(this);

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("support-page"));
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(page);
  scroll_->viewport()->setAutoFillBackground(false);
  page->setAutoFillBackground(false);

  card_ = new QFrame(page);
  card_->setObjectName(support_key::kSupportCard);
  card_->setMaximumWidth(screen_style::kCardMaxWidth);

  auto* heading = makeLabel("support-heading", text(support_text::kHeading), card_);
  heading->setAccessibleName(heading->text());
  auto* introduction = makeLabel("support-introduction", text(support_text::kIntroduction), card_);
  auto* nameLabel = makeLabel("name-label", text(support_text::kNameLabel), card_);

  nameField_ = new QLineEdit(card_);
  nameField_->setObjectName(support_key::kCustomerName);
  nameField_->setPlaceholderText(text(support_text::kNameHint));
  nameField_->setMaxLength(static_cast<int>(kCustomerNameMaxUnits));
  nameField_->setInputMethodHints(Qt::ImhNoPredictiveText);
  nameField_->setAccessibleName(QStringLiteral("Your name"));
  nameField_->setAccessibleDescription(text(support_text::kIntroduction));
  nameLabel->setBuddy(nameField_);
  _nameController.bind(nameField_);
  _nameFocus.attach(nameField_);

  consentBox_ = new ConsentCheckBox(card_);
  consentBox_->setObjectName(support_key::kConsent);
  consentBox_->setAccessibleName(text(support_text::kConsentAccessibleName));
  consentText_ = new ConsentText(consentBox_, card_);
  consentText_->setObjectName(QStringLiteral("consent-text"));
  auto* consentRow = new QHBoxLayout;
  consentRow->setSpacing(10);
  consentRow->addWidget(consentBox_, 0, Qt::AlignTop);
  consentRow->addWidget(consentText_, 1);

  auto* note = makeLabel("end-access-note", text(support_text::kEndAccessNote), card_);

  startButton_ = new _BrandButton(support_key::kSupportAction, text(support_text::kStartSupport), card_);
  startButton_->setFilled(true);
  stopButton_ = new _BrandButton(support_key::kStopSupport, text(support_text::kStopSupport), card_);
  chatButton_ = new _BrandButton(support_key::kChatFiles, text(support_text::kChatAndFiles), card_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addWidget(startButton_, 1);
  buttons->addWidget(stopButton_, 1);
  buttons->addWidget(chatButton_, 1);

  computerName_ = new ElidedLabel(1, card_);
  computerName_->setObjectName(support_key::kComputerName);
  shortcutButton_ = new _BrandButton(support_key::kCreateDesktopShortcut, text(support_text::kCreateShortcut), card_);
  shortcutButton_->setCompact(true);
  shortcutButton_->setVisible(false);
  // The computer's name gives way first; the button keeps its whole caption.
  shortcutButton_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  auto* computerRow = new QHBoxLayout;
  computerRow->setSpacing(12);
  computerRow->addWidget(computerName_, 1);
  computerRow->addWidget(shortcutButton_, 0);

  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(32, 28, 32, 26);
  cardLayout->setSpacing(0);
  cardLayout->addWidget(heading);
  cardLayout->addSpacing(8);
  cardLayout->addWidget(introduction);
  cardLayout->addSpacing(24);
  cardLayout->addWidget(nameLabel);
  cardLayout->addSpacing(8);
  cardLayout->addWidget(nameField_);
  cardLayout->addSpacing(20);
  cardLayout->addLayout(consentRow);
  cardLayout->addSpacing(12);
  cardLayout->addWidget(note);
  cardLayout->addSpacing(24);
  cardLayout->addLayout(buttons);
  cardLayout->addSpacing(22);
  cardLayout->addWidget(divider(card_));
  cardLayout->addSpacing(16);
  cardLayout->addLayout(computerRow);

  statusCard_ = new QFrame(page);
  statusCard_->setObjectName(support_key::kConnectionStatusCard);
  statusCard_->setMaximumWidth(screen_style::kCardMaxWidth);
  statusCard_->setAccessibleName(QStringLiteral("Connection status"));
  auto* dot = new QLabel(statusCard_);
  dot->setObjectName(QStringLiteral("status-dot"));
  statusLine_ = new ElidedLabel(2, statusCard_);
  statusLine_->setObjectName(support_key::kConnectionStatus);
  statusLine_->setMinimumHeight(statusLine_->fontMetrics().lineSpacing() * 2);
  // The technician's words, attributed and apart, so they can never pass for
  // the session's own state above them.
  technicianNote_ = makeLabel("technician-status", QString(), statusCard_);
  technicianNote_->setVisible(false);
  auto* statusTexts = new QVBoxLayout;
  statusTexts->setSpacing(6);
  statusTexts->addWidget(statusLine_);
  statusTexts->addWidget(technicianNote_);
  auto* statusLayout = new QHBoxLayout(statusCard_);
  statusLayout->setContentsMargins(22, 16, 22, 16);
  statusLayout->setSpacing(12);
  statusLayout->addWidget(dot, 0, Qt::AlignVCenter);
  statusLayout->addLayout(statusTexts, 1);

  // A centred column, as wide as the window allows up to the cards' limit.
  auto* column = new QVBoxLayout;
  column->setSpacing(16);
  column->addWidget(card_);
  column->addWidget(statusCard_);
  column->addStretch();
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(24, 24, 24, 24);
  pageLayout->addStretch(1);
  pageLayout->addLayout(column, 1000);
  pageLayout->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(scroll_, 1);

  // Name, consent, then the actions left to right, then the shortcut.
  setTabOrder(nameField_, consentBox_);
  setTabOrder(consentBox_, startButton_);
  setTabOrder(startButton_, stopButton_);
  setTabOrder(stopButton_, chatButton_);
  setTabOrder(chatButton_, shortcutButton_);

  // Enter in the name field is "done": on to the consent box.
  connect(nameField_, &QLineEdit::returnPressed, consentBox_, [this] { consentBox_->setFocus(Qt::TabFocusReason); });
  connect(consentBox_, &QCheckBox::clicked, this, &_SupportHomeState::_consentToggled);
  nameField_->setFocus(Qt::OtherFocusReason);
}

void _SupportHomeState::build() {
  _builtRevision = _uiRevision;
  QWidget* focused = QApplication::focusWidget();
  QWidget* focusBefore = focused && isInside(focused, this) ? focused : nullptr;
  const bool editable = !isBusy(_phase);

  nameField_->setEnabled(editable);
  consentBox_->setEnabled(editable);
  consentText_->setEnabled(editable);
  consentBox_->setChecked(_authorized);
  const char* consent = support_text::kConsentChat;
  if (_capabilities && _capabilities->remoteControl) {
    consent = support_text::kConsentControl;
  } else if (_capabilities && _capabilities->screenShare) {
    consent = support_text::kConsentView;
  }
  consentText_->setText(text(consent));
  consentBox_->setAccessibleDescription(text(consent));

  const bool named = !normalizeCustomerName(_nameController.text().toStdString()).empty();
  const bool canStart = editable && _authorized && named && _customerNameLoaded;
  startButton_->setOnPressed(canStart ? std::function<void()>([this] { _pressStart(); }) : nullptr);
  const bool active = isSessionActive(_phase);
  stopButton_->setFilled(active);
  stopButton_->setOnPressed(active ? std::function<void()>([this] { _pressStop(); }) : nullptr);
  const bool connected = _phase == SupportPhase::connected;
  chatButton_->setOnPressed(connected ? std::function<void()>([this] { _pressChatAndFiles(); }) : nullptr);

  QString computer = text(support_text::kComputerPrefix);
  if (_capabilities) {
    computer += text(_capabilities->deviceName);
  } else {
    computer += text(_loadingCapabilities ? support_text::kLoadingComputerName : support_text::kThisComputer);
  }
  computerName_->setFullText(computer);

  const bool offersShortcut = _capabilities && _capabilities->platform == contract::capability::kPlatformName;
  shortcutButton_->setVisible(offersShortcut);
  shortcutButton_->setLabel(
      text(_creatingShortcut ? support_text::kCreatingShortcutLabel : support_text::kCreateShortcut));
  shortcutButton_->setOnPressed(offersShortcut && !_creatingShortcut
                                    ? std::function<void()>([this] { _pressCreateDesktopShortcut(); })
                                    : nullptr);

  const QString tone = screen_style::statusTone(_phase, _recoveringCapture);
  if (statusCard_->property("tone").toString() != tone) {
    statusCard_->setProperty("tone", tone);
    restyle(statusCard_);
    for (QWidget* child : statusCard_->findChildren<QWidget*>()) restyle(child);
  }
  const QString status = text(_status);
  if (status != shownStatus_) {
    shownStatus_ = status;
    statusLine_->setFullText(status);
    _announceStatus(status);
  }
  const QString note = _technicianNote ? text(support_text::kTechnicianNotePrefix) + text(*_technicianNote) : QString();
  if (note != technicianNote_->text()) {
    technicianNote_->setText(note);
    technicianNote_->setAccessibleName(note);
    technicianNote_->setVisible(!note.isEmpty());
    QAccessibleEvent noteChanged(technicianNote_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&noteChanged);
  }
  _placeFocusAfterBuild(focusBefore);
  if (chatDialog_) chatDialog_->show(_chatPanel());
}

// A control that lost focus because it was just locked hands it to the
// control the customer most likely wants next, so keyboard users are never
// left without focus (Stop support as soon as it can be pressed).
void _SupportHomeState::_placeFocusAfterBuild(QWidget* focusBefore) {
  QWidget* focused = QApplication::focusWidget();
  const bool lost = focusBefore && (!focusBefore->isEnabled() || !focusBefore->isVisibleTo(this));
  const bool resting = focused == this || (focusBefore == this);
  if (!lost && !resting) return;
  for (QWidget* candidate :
       {static_cast<QWidget*>(stopButton_), static_cast<QWidget*>(startButton_), static_cast<QWidget*>(nameField_)}) {
    if (candidate->isEnabled()) {
      if (focused != candidate) candidate->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  if (lost) setFocus(Qt::OtherFocusReason);
}

// The status line is a live region: assistive tools hear each new text.
void _SupportHomeState::_announceStatus(const QString& status) {
  statusCard_->setAccessibleDescription(status);
  QAccessibleEvent nameChanged(statusLine_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&nameChanged);
  QAccessibleEvent descriptionChanged(statusCard_, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&descriptionChanged);
  QAccessibleEvent alert(statusCard_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  emit statusAnnounced(status);
}

void _SupportHomeState::_consentToggled(bool checked) {
  if (isBusy(_phase)) return;
  setState([this, checked] { _authorized = checked; });
}

void _SupportHomeState::_pressStart() { engine::detach(_start(false), "starting support"); }

void _SupportHomeState::_pressStop() { engine::detach(_stop(), "stopping support"); }

void _SupportHomeState::_pressChatAndFiles() { engine::detach(_openChatAndFiles(), "the chat and files panel"); }

void _SupportHomeState::_pressCreateDesktopShortcut() {
  engine::detach(_createDesktopShortcut(), "creating the desktop shortcut");
}

engine::Task<void> _SupportHomeState::_createDesktopShortcut() {
  if (_creatingShortcut) co_return;
  const Life life = _life();
  auto host = widget_.hostBridge;
  setState([this] {
    _creatingShortcut = true;
    _status = support_text::kCreatingShortcut;
  });
  std::exception_ptr failure;
  try {
    auto creating = host->createDesktopShortcut();
    co_await std::move(creating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  setState([&] {
    _status = failure ? _friendlyError(failure) : std::string(support_text::kShortcutCreated);
    _creatingShortcut = false;
  });
}

}  // namespace tolmira
