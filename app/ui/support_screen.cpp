// The support screen: its widgets, made once, and `draw`, which brings them
// in line with each state the session publishes.

#include "app/ui/support_screen.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/session/support_texts.h"
#include "app/ui/brand_button.h"
#include "app/ui/brand_header.h"
#include "app/ui/consent_row.h"
#include "app/ui/elided_label.h"
#include "app/ui/screen_style.h"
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

SupportScreen::SupportScreen(SupportHome home, ScreenServices services, QWidget* parent)
    : QWidget(parent), scheduler_(services.scheduler) {
  setObjectName(QStringLiteral("support-home"));
  session_ = std::make_unique<SupportSession>(std::move(home), std::move(services));
  createWidgets();
  session_->setStateListener([this](const SessionState& state) { draw(state); });
}

SupportScreen::~SupportScreen() {
  *alive_ = false;
  delete chatDialog_.data();
  // Disposing of the session stops capture and closes the relay.
  session_.reset();
}

void SupportScreen::createWidgets() {
  screen_style::apply(this);
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);  // where focus rests while every control is locked

  header_ = new BrandHeader(this);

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

  startButton_ = new BrandButton(support_key::kSupportAction, text(support_text::kStartSupport), card_);
  startButton_->setFilled(true);
  stopButton_ = new BrandButton(support_key::kStopSupport, text(support_text::kStopSupport), card_);
  chatButton_ = new BrandButton(support_key::kChatFiles, text(support_text::kChatAndFiles), card_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addWidget(startButton_, 1);
  buttons->addWidget(stopButton_, 1);
  buttons->addWidget(chatButton_, 1);

  computerName_ = new ElidedLabel(1, card_);
  computerName_->setObjectName(support_key::kComputerName);
  shortcutButton_ = new BrandButton(support_key::kCreateDesktopShortcut, text(support_text::kCreateShortcut), card_);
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
  connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& typed) { session_->setName(typed); });
  // Toggled, not clicked: the accessibility bus's Toggle action (switch
  // access, voice control) changes the box without a click.
  connect(consentBox_, &QCheckBox::toggled, this, [this](bool checked) { session_->setConsent(checked); });
  nameField_->setFocus(Qt::OtherFocusReason);
}

void SupportScreen::draw(const SessionState& state) {
  if (state.nameFocusRequests != nameFocusRequestsSeen_) {
    nameFocusRequestsSeen_ = state.nameFocusRequests;
    nameField_->setFocus(Qt::OtherFocusReason);
  }
  QWidget* focused = QApplication::focusWidget();
  QWidget* focusBefore = focused && isInside(focused, this) ? focused : nullptr;

  if (nameField_->text() != state.name) nameField_->setText(state.name);
  nameField_->setEnabled(state.editable);
  consentBox_->setEnabled(state.editable);
  consentText_->setEnabled(state.editable);
  {
    // The session's own state coming back is no answer from the customer.
    const QSignalBlocker quiet(consentBox_);
    consentBox_->setChecked(state.authorized);
  }
  const char* consent = support_text::kConsentChat;
  if (state.capabilities && state.capabilities->remoteControl) {
    consent = support_text::kConsentControl;
  } else if (state.capabilities && state.capabilities->screenShare) {
    consent = support_text::kConsentView;
  }
  consentText_->setText(text(consent));
  consentBox_->setAccessibleDescription(text(consent));

  SupportSession* session = session_.get();
  startButton_->setOnPressed(state.canStart ? std::function<void()>([this] { session_->start(nameField_->text()); })
                                            : nullptr);
  stopButton_->setFilled(state.canStop);
  stopButton_->setOnPressed(state.canStop ? std::function<void()>([session] { session->stop(); }) : nullptr);
  chatButton_->setOnPressed(state.canOpenChat ? std::function<void()>([this] {
    engine::detach(openChatAndFiles(), "the chat and files panel");
  })
                                              : nullptr);

  QString computer = text(support_text::kComputerPrefix);
  if (state.capabilities) {
    computer += text(state.capabilities->deviceName);
  } else {
    computer += text(state.loadingCapabilities ? support_text::kLoadingComputerName : support_text::kThisComputer);
  }
  computerName_->setFullText(computer);

  shortcutButton_->setVisible(state.offersShortcut);
  shortcutButton_->setLabel(
      text(state.creatingShortcut ? support_text::kCreatingShortcutLabel : support_text::kCreateShortcut));
  shortcutButton_->setOnPressed(
      state.canCreateShortcut ? std::function<void()>([session] { session->createShortcut(); }) : nullptr);

  const QString tone = screen_style::statusTone(state.phase, state.recoveringCapture);
  if (statusCard_->property("tone").toString() != tone) {
    statusCard_->setProperty("tone", tone);
    restyle(statusCard_);
    for (QWidget* child : statusCard_->findChildren<QWidget*>()) restyle(child);
  }
  const QString status = text(state.status);
  if (status != shownStatus_) {
    shownStatus_ = status;
    statusLine_->setFullText(status);
    announceStatus(status);
  }
  const QString note =
      state.technicianNote ? text(support_text::kTechnicianNotePrefix) + text(*state.technicianNote) : QString();
  if (note != technicianNote_->text()) {
    technicianNote_->setText(note);
    technicianNote_->setAccessibleName(note);
    technicianNote_->setVisible(!note.isEmpty());
    QAccessibleEvent noteChanged(technicianNote_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&noteChanged);
  }
  placeFocusAfterDraw(focusBefore);
  if (chatDialog_) chatDialog_->show(chatPanel(state));
}

// A control that lost focus because it was just locked hands it to the
// control the customer most likely wants next, so keyboard users are never
// left without focus (Stop support as soon as it can be pressed).
void SupportScreen::placeFocusAfterDraw(QWidget* focusBefore) {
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
void SupportScreen::announceStatus(const QString& status) {
  statusCard_->setAccessibleDescription(status);
  QAccessibleEvent nameChanged(statusLine_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&nameChanged);
  QAccessibleEvent descriptionChanged(statusCard_, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&descriptionChanged);
  QAccessibleEvent alert(statusCard_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  emit statusAnnounced(status);
}

engine::Task<void> SupportScreen::openChatAndFiles() {
  if (chatDialog_) {
    // Already open: bring it forward rather than stacking a second one.
    chatDialog_->raise();
    chatDialog_->activateWindow();
    co_return;
  }
  const std::weak_ptr<bool> alive = alive_;
  auto* dialog = new ChatFilesDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  chatDialog_ = dialog;
  engine::Completer<void> closed(scheduler_);
  auto finish = [closed]() mutable {
    if (!closed.isCompleted()) closed.complete();
  };
  connect(dialog, &QDialog::finished, dialog, finish);
  connect(dialog, &QObject::destroyed, this, finish);
  dialog->show(chatPanel(session_->state()));
  dialog->open();
  co_await closed.future();
  const auto stillHere = alive.lock();
  if (!stillHere || !*stillHere) co_return;
  if (chatDialog_ == dialog) chatDialog_ = nullptr;
  // Keyboard users land where they opened the panel.
  window()->activateWindow();
  if (chatButton_->isEnabled()) chatButton_->setFocus(Qt::OtherFocusReason);
}

ChatPanel SupportScreen::chatPanel(const SessionState& state) {
  SupportSession* session = session_.get();
  ChatPanel panel;
  panel.messages = state.chat;
  panel.draft = state.chatDraft;
  panel.onDraftChanged = [session](const QString& typed) { session->setChatDraft(typed); };
  panel.onSend = [session](const QString& typed) { session->sendChat(typed); };
  panel.onSendFile = [session] { session->offerFile(); };
  panel.onClose = [this] {
    if (chatDialog_) chatDialog_->close();
  };
  panel.transferStatus = state.transferStatus;
  for (const TransferView& transfer : state.transfers) {
    TransferProgress shown{transfer.id, transfer.done, transfer.total, transfer.label, nullptr};
    if (transfer.cancellable) shown.onCancel = [session, id = transfer.id] { session->cancelTransfer(id); };
    panel.progress.push_back(std::move(shown));
  }
  return panel;
}

}  // namespace tolmira
