/*
 * Builds the app's confirmation dialog and runs its confirm action. The constructor picks one of
 * six layouts by ConfirmStyle::look; each builder must set title_, message_, error_, cancel_ and
 * delete_, which the constructor then styles and wires. A confirm click runs _confirm, which makes
 * the dialog busy and its route undismissible, awaits the action, then either stays open on a
 * failure or ends the shared ActionRun and pops the route with a QVariant answer. open() awaits
 * ask() for that answer and turns it into a ConfirmOutcome with outcomeOf. When the route went
 * away mid-action, it waits for ActionRun::finished instead. close() pops the route at most once.
 */
#include "controls/app_confirm_dialog.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/loading_widget.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "utils/exception.h"

namespace vexo {
namespace {

// kRed and kRedTint are references to palette colours; kOutcome and kMessage are the map keys that
// failureAnswer writes and outcomeOf reads back.
const QColor& kRed = palette::red600;
const QColor& kRedTint = palette::red100;
const QString kOutcome = QStringLiteral("outcome");
const QString kMessage = QStringLiteral("message");

// The route's answer: true when confirmed (and the action, if any, ran
// well), false when cancelled, none when dismissed, and a map when the action
// failed; so that ask() gives the plain yes/no/none of a question.
QVariant failureAnswer(const QString& message) {
  // For example, failureAnswer("Disk full") gives {outcome: "failed", message: "Disk full"}, which
  // outcomeOf turns into Kind::failed with "Disk full".
  QVariantMap map;
  map.insert(kOutcome, QStringLiteral("failed"));
  map.insert(kMessage, message);
  return map;
}

// Only a map whose outcome is "failed" gives failed; any other map, false, or an empty QVariant (a
// dismissal) gives cancelled; only a bool true gives done.
ConfirmOutcome outcomeOf(const QVariant& result) {
  if (result.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = result.toMap();
    if (map.value(kOutcome).toString() == QLatin1String("failed"))
      return {ConfirmOutcome::Kind::failed, map.value(kMessage).toString()};
    return {ConfirmOutcome::Kind::cancelled, {}};
  }
  if (result.typeId() == QMetaType::Bool && result.toBool())
    return {ConfirmOutcome::Kind::done, {}};
  return {ConfirmOutcome::Kind::cancelled, {}};
}

// The message as rich text: the highlighted part bold where "%1" stands, or
// after the message.
QString messageHtml(const ConfirmTexts& texts) {
  // Both parts are escaped first so their text shows literally rather than as markup; e.g. message
  // "Delete %1?" with highlighted "a&b" gives "Delete <b>a&amp;b</b>?", and message "Remove it"
  // gives "Remove it <b>a&amp;b</b>".
  QString html = texts.message.toHtmlEscaped();
  if (texts.highlighted.isEmpty()) return html;
  const QString bold =
      QStringLiteral("<b>") + texts.highlighted.toHtmlEscaped() + QStringLiteral("</b>");
  if (html.contains(QLatin1String("%1"))) return html.arg(bold);
  return html + QLatin1Char(' ') + bold;
}

// Heading and plain looks ignore style.width (420 and 400); every other look uses it, 420 by
// default.
int widthFor(const ConfirmStyle& style) {
  switch (style.look) {
    case ConfirmLook::heading:
      return 420;
    case ConfirmLook::plain:
      return 400;
    default:
      return style.width;
  }
}

// Corner radius passed to DialogPanel: 20 for the centered and badge looks, 16 for the rest.
qreal panelRadius(ConfirmLook look) {
  return look == ConfirmLook::centered || look == ConfirmLook::badge ? 20 : 16;
}

// The badge look's round pale-red badge with its icon in red.
class RoundBadge : public QWidget {
 public:
  // Icon square is 28 at offset 18, so 18 + 28 + 18 = 64 centres it in the 64x64 circle.
  RoundBadge(Icon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::red50);
    p.drawEllipse(QRectF(rect()));
    icons::paint(p, QRectF(18, 18, 28, 28), icon_, palette::red500);
  }

 private:
  Icon icon_;
};

}  // namespace

// Delegates with a default ConfirmStyle, so this constructor always gives the heading look.
AppConfirmDialog::AppConfirmDialog(QString title, QString message, QString highlightedName,
                                   Icon icon, ConfirmAction onConfirm, QWidget* parent)
    : AppConfirmDialog(
          ConfirmTexts{std::move(title), std::move(message), std::move(highlightedName)}, icon,
          std::move(onConfirm), ConfirmStyle{}, parent) {}

// The base is built before the members, so widthFor(style) and panelRadius read the parameter
// before it is moved into style_.
AppConfirmDialog::AppConfirmDialog(ConfirmTexts texts, Icon icon, ConfirmAction onConfirm,
                                   ConfirmStyle style, QWidget* parent)
    : DialogPanel(widthFor(style), panelRadius(style.look), parent),
      onConfirm_(std::move(onConfirm)),
      style_(std::move(style)) {
  setObjectName(QStringLiteral("AppConfirmDialog"));
  // Every builder creates the top layout on this and sets the five widget pointers that the lines
  // after the switch dereference.
  switch (style_.look) {
    case ConfirmLook::heading:
      buildHeading(texts, icon);
      break;
    case ConfirmLook::centered:
      buildCentered(texts, icon);
      break;
    case ConfirmLook::plain:
      buildPlain(texts);
      break;
    case ConfirmLook::question:
      buildQuestion(texts);
      break;
    case ConfirmLook::badge:
      buildBadge(texts, icon);
      break;
    case ConfirmLook::panel:
      buildPanel(texts);
      break;
  }
  // Plain text so a failure message shows literally; it stays hidden until _confirm shows a
  // failure in the dialog.
  error_->setObjectName(QStringLiteral("confirmError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {kRed}));
  error_->hide();
  // The panel look's deletion goes on when "Cancel" closes the dialog.
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    // Outside the panel look, clicks are ignored while busy; close(false) reads as cancelled,
    // unless open() sees the action had started.
    if (!busy_ || style_.look == ConfirmLook::panel) close(false);
  });
  // Clicks while busy or closed are dropped by _confirm's own guard, so double clicks run the
  // action once.
  connect(delete_, &QAbstractButton::clicked, this, [this] { _confirm(); });
  // The layout inside the confirm button centres the spinner over its label; setBusy shows it
  // while the action runs.
  auto* overlay = new QHBoxLayout(delete_);
  overlay->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(18, palette::white, 2.0, delete_);
  spinner_->setObjectName(QStringLiteral("confirmSpinner"));
  spinner_->hide();
  overlay->addWidget(spinner_, 0, Qt::AlignCenter);
}

void AppConfirmDialog::buildHeading(const ConfirmTexts& texts, Icon icon) {
  // Danger makes the confirm fill, icon and badge red; otherwise they are dark on slate.
  const QColor& accent = style_.danger ? kRed : palette::richBlack;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(16);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setStyleSheet(palette::sheet(QStringLiteral("background: @1; border-radius: 10px;"),
                                      {style_.danger ? kRedTint : palette::slate100}));
  auto* badgeLayout = new QHBoxLayout(badge);
  badgeLayout->setContentsMargins(0, 0, 0, 0);
  badgeLayout->addWidget(new IconView(icon, 22, accent, badge), 0, Qt::AlignCenter);
  heading->addWidget(badge);
  title_ = new QLabel(texts.title, this);
  title_->setObjectName(QStringLiteral("confirmTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(18);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));
  heading->addWidget(title_, 1);
  column->addLayout(heading);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("confirmMessage"));
  // Rich text so messageHtml's bold part shows; text() therefore returns the markup and
  // messageText() the plain reading.
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  message_->setText(messageHtml(texts));
  QFont paragraphFont = message_->font();
  paragraphFont.setPixelSize(14);
  message_->setFont(paragraphFont);
  message_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate600;")));
  column->addWidget(message_);

  error_ = new QLabel(this);
  error_->setFont(paragraphFont);
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new QPushButton(texts.cancel, this);
  cancel_->setObjectName(QStringLiteral("confirmCancel"));
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setFixedHeight(40);
  cancel_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @slate600; background: transparent; border: none; padding: 0 16px;"
      " font-weight: 600; font-size: 14px; border-radius: 10px; }"
      "QPushButton:hover { background: @slate100; }"
      "QPushButton:disabled { color: @slate300; }")));
  buttons->addWidget(cancel_);

  delete_ = new QPushButton(texts.confirm, this);
  delete_->setObjectName(QStringLiteral("confirmDelete"));
  delete_->setCursor(Qt::PointingHandCursor);
  // 96 wide, or as wide as a longer label needs.
  QFont labelFont;
  labelFont.setPixelSize(14);
  labelFont.setWeight(QFont::DemiBold);
  // 16 px padding on each side of the label: a label 120 px wide gives 152, one under 64 px keeps
  // 96.
  delete_->setFixedSize(qMax(96, QFontMetrics(labelFont).horizontalAdvance(texts.confirm) + 32),
                        40);
  // When disabled (busy) the label turns transparent over a 55% accent fill, leaving only the
  // spinner visible.
  delete_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @1; border: none; font-weight: 600;"
                     " font-size: 14px; border-radius: 10px; }"
                     "QPushButton:disabled { color: transparent; background: @2; }"),
      {accent, palette::withAlpha(accent, 0.55)}));
  buttons->addWidget(delete_);
  column->addLayout(buttons);
}

// Takes texts.message as is, not messageHtml, so a highlighted part is not shown in this look.
void AppConfirmDialog::buildCentered(const ConfirmTexts& texts, Icon icon) {
  const QColor& accent = style_.danger ? palette::danger : palette::richBlack;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  auto* badge = new QWidget(this);
  badge->setObjectName(QStringLiteral("confirmBadge"));
  badge->setFixedSize(64, 64);
  auto* badgeLayout = new QVBoxLayout(badge);
  badgeLayout->setContentsMargins(18, 18, 18, 18);
  badgeLayout->addWidget(new IconView(icon, 28, accent, badge));
  badge->setStyleSheet(palette::sheet(
      style_.danger
          ? QStringLiteral("#confirmBadge { background: @red500/0.12; border-radius: 32px; }")
          : QStringLiteral("#confirmBadge { background: @slate100; border-radius: 32px; }")));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  title_ = home_widgets::label(texts.title, text_styles::headline(), palette::richBlack, this);
  title_->setObjectName(QStringLiteral("confirmTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addSpacing(8);
  message_ =
      home_widgets::label(texts.message, text_styles::searchText(), palette::textSecondary, this);
  message_->setObjectName(QStringLiteral("confirmText"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  column->addWidget(message_);
  error_ = home_widgets::label(QString(), text_styles::fieldText(), kRed, this);
  error_->setAlignment(Qt::AlignCenter);
  column->addWidget(error_);
  column->addSpacing(24);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  cancel_ = home_widgets::filledButton(texts.cancel, palette::gray100, this);
  cancel_->setObjectName(QStringLiteral("confirmCancel"));
  // Swaps the filled button's white label colour for gray700 so it reads on the light gray fill;
  // the replace changes nothing unless that exact text is in the sheet.
  cancel_->setStyleSheet(
      cancel_->styleSheet().replace(palette::sheet(QStringLiteral("color: @white")),
                                    palette::sheet(QStringLiteral("color: @gray700"))));
  delete_ = home_widgets::filledButton(texts.confirm, accent, this);
  delete_->setObjectName(QStringLiteral("confirmButton"));
  row->addWidget(cancel_, 1);
  row->addWidget(delete_, 1);
  column->addLayout(row);
}

// The addStretch below takes up the spare height of the fixed 190 px size hint, pushing the
// buttons down.
void AppConfirmDialog::buildPlain(const ConfirmTexts& texts) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(12);
  title_ = new QLabel(texts.title, this);
  title_->setObjectName(QStringLiteral("confirmTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(text_styles::plain(text_styles::dialogTitle()));
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textTitle}));
  column->addWidget(title_);
  message_ = new QLabel(texts.message, this);
  message_->setObjectName(QStringLiteral("confirmText"));
  message_->setFont(text_styles::plain(text_styles::body().font()));
  message_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textMuted}));
  column->addWidget(message_);
  error_ = new QLabel(this);
  error_->setFont(message_->font());
  column->addWidget(error_);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(texts.cancel, this);
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFixedHeight(40);
  cancel->setFont(text_styles::plain(text_styles::buttonLabel()));
  cancel->setStyleSheet(palette::sheet(
      QStringLiteral(
          "QPushButton { color: @1; background: transparent; border: none; padding: 0 16px;"
          " border-radius: 8px; } QPushButton:hover { background: @slate100; }"),
      {palette::textBody}));
  buttons->addWidget(cancel);
  cancel_ = cancel;
  auto* remove = new QPushButton(texts.confirm, this);
  remove->setObjectName(QStringLiteral("confirmDelete"));
  remove->setCursor(Qt::PointingHandCursor);
  remove->setFixedSize(96, 40);
  remove->setFont(text_styles::plain(text_styles::buttonLabel()));
  remove->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @1; border: none;"
                     " border-radius: 8px; } QPushButton:hover { background: @red600; }"),
      {style_.danger ? palette::danger : palette::richBlack}));
  buttons->addWidget(remove);
  delete_ = remove;
  column->addLayout(buttons);
}

// The confirm fill is style_.confirmColor; the highlighted part is not shown in this look.
void AppConfirmDialog::buildQuestion(const ConfirmTexts& texts) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  title_ = home_widgets::label(texts.title, text_styles::questionTitle(), palette::slate900, this);
  title_->setObjectName(QStringLiteral("questionTitle"));
  column->addWidget(title_);
  column->addSpacing(12);
  message_ = home_widgets::label(texts.message, text_styles::fieldText(), palette::slate600, this);
  message_->setObjectName(QStringLiteral("questionText"));
  message_->setWordWrap(true);
  column->addWidget(message_);
  error_ = home_widgets::label(QString(), text_styles::fieldText(), kRed, this);
  column->addWidget(error_);
  column->addSpacing(24);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(texts.cancel, this);
  cancel_->setObjectName(QStringLiteral("noButton"));
  buttons->addWidget(cancel_);
  delete_ = home_widgets::filledButton(texts.confirm, style_.confirmColor, this);
  delete_->setObjectName(QStringLiteral("yesButton"));
  buttons->addWidget(delete_);
  column->addLayout(buttons);
}

void AppConfirmDialog::buildBadge(const ConfirmTexts& texts, Icon icon) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  column->addWidget(new RoundBadge(icon, this), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  title_ = new QLabel(texts.title, this);
  title_->setObjectName(QStringLiteral("deleteTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setFont(text_styles::dialogTitle());
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray900;")));
  column->addWidget(title_);
  column->addSpacing(10);
  message_ = new QLabel(messageHtml(texts), this);
  message_->setObjectName(QStringLiteral("deleteMessage"));
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setFont(text_styles::body().font());
  message_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray600;")));
  column->addWidget(message_);
  error_ = new QLabel(this);
  error_->setAlignment(Qt::AlignCenter);
  error_->setFont(message_->font());
  column->addWidget(error_);
  column->addSpacing(24);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  // makeButton, when set, builds both buttons (confirms tells them apart); otherwise gray and red
  // filled buttons.
  cancel_ = style_.makeButton ? style_.makeButton(texts.cancel, false, this)
                              : home_widgets::filledButton(texts.cancel, palette::gray100, this);
  cancel_->setObjectName(QStringLiteral("deleteCancel"));
  delete_ = style_.makeButton ? style_.makeButton(texts.confirm, true, this)
                              : home_widgets::filledButton(texts.confirm, kRed, this);
  delete_->setObjectName(QStringLiteral("deleteConfirm"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(delete_, 1);
  column->addLayout(buttons);
  // Fixes the width at style_.width on top of the width given to DialogPanel.
  setFixedWidth(style_.width);
}

void AppConfirmDialog::buildPanel(const ConfirmTexts& texts) {
  auto* column = new QVBoxLayout(this);
  // No outer margins so the title bar and rule span the full width; each section sets its own
  // padding.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* titleBar = new QWidget(this);
  auto* titleRow = new QHBoxLayout(titleBar);
  titleRow->setContentsMargins(24, 20, 24, 16);
  title_ =
      home_widgets::label(texts.title, text_styles::dialogTitle(), palette::richBlack, titleBar);
  title_->setObjectName(QStringLiteral("deleteTitle"));
  titleRow->addWidget(title_);
  column->addWidget(titleBar);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(palette::sheet(QStringLiteral("color: @gray200;")));
  column->addWidget(rule);

  message_ =
      home_widgets::label(texts.message, text_styles::searchText(), palette::textStrong, this);
  message_->setObjectName(QStringLiteral("deleteText"));
  message_->setWordWrap(true);
  message_->setContentsMargins(24, 20, 24, 24);
  message_->setMinimumHeight(72);
  column->addWidget(message_);
  error_ = home_widgets::label(QString(), text_styles::searchText(), kRed, this);
  error_->setContentsMargins(24, 0, 24, 0);
  column->addWidget(error_);

  auto* bottom = new QWidget(this);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(24, 8, 24, 20);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(texts.cancel, bottom);
  cancel_->setObjectName(QStringLiteral("deleteCancel"));
  delete_ = home_widgets::filledButton(
      texts.confirm, style_.danger ? palette::danger : palette::richBlack, bottom);
  delete_->setObjectName(QStringLiteral("deleteConfirm"));
  buttons->addWidget(cancel_);
  buttons->addSpacing(8);
  buttons->addWidget(delete_);
  column->addWidget(bottom);

  // Only this look creates loading_; elsewhere it stays null, which resizeEvent and setBusy check.
  loading_ = new LoadingWidget(this);
  loading_->hide();
}

void AppConfirmDialog::resizeEvent(QResizeEvent* event) {
  DialogPanel::resizeEvent(event);
  // loading_ sits outside any layout, so it is re-centred at its size hint on every resize; e.g. a
  // 420x200 dialog and 80x80 box put it at (170, 60).
  if (!loading_) return;
  const QSize box = loading_->sizeHint();
  loading_->setGeometry(
      QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box));
}

QString AppConfirmDialog::titleText() const { return title_->text(); }
QString AppConfirmDialog::text() const { return message_->text(); }

QString AppConfirmDialog::messageText() const {
  // Rich text is parsed and flattened: "Delete <b>a&amp;b</b>?" reads as "Delete a&b?".
  if (message_->textFormat() != Qt::RichText) return message_->text();
  QTextDocument document;
  document.setHtml(message_->text());
  return document.toPlainText();
}

QString AppConfirmDialog::errorShown() const {
  // isVisibleTo(this) checks against the dialog rather than the screen, so the error reads the
  // same before the dialog is shown.
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

void AppConfirmDialog::setBusy(bool busy) {
  busy_ = busy;
  // The panel look keeps Cancel enabled and covers the dialog with the raised loading widget; the
  // others disable both buttons and show the spinner.
  delete_->setEnabled(!busy);
  if (loading_) {
    loading_->setVisible(busy);
    if (busy) loading_->raise();
    return;
  }
  cancel_->setEnabled(!busy);
  spinner_->setVisible(busy);
}

QSize AppConfirmDialog::sizeHint() const {
  // The plain look asks for a fixed 400x190 whatever its content.
  if (style_.look == ConfirmLook::plain) return {widthFor(style_), 190};
  return DialogPanel::sizeHint();
}

void AppConfirmDialog::close(const QVariant& result) {
  // closed_ makes every later call (cancel, the action's end, the delay timer) a no-op; it is set
  // even when no navigator is found.
  if (closed_) return;
  closed_ = true;
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, result);
}

QCoro::Task<void> AppConfirmDialog::_confirm() {
  // A second click while the action runs, or after closing, does nothing.
  if (busy_ || closed_) co_return;
  setBusy(true);
  error_->hide();
  // A dialog whose action runs cannot be dismissed.
  ui::Route* route = nullptr;
  if (ui::Navigator* navigator = ui::Navigator::of(this)) route = navigator->routeOf(this);
  // The route is remembered with its dismissible state so the stay-on-failure path can restore it;
  // the QPointer turns null if the route is destroyed during the await.
  QPointer<ui::Route> shownRoute(route);
  const bool dismissible = route && route->isDismissible();
  if (route) route->setDismissible(false);

  // After the co_await, members are read only through self, since the dialog may have been
  // deleted.
  QPointer<AppConfirmDialog> self(this);
  // The dialog may go while the action runs: what the rest needs is copied.
  const ConfirmAction action = onConfirm_;
  const bool toastsFailure = toastsFailure_;
  const std::shared_ptr<confirm_detail::ActionRun> run = run_;
  // started lets open() tell a route removed mid-action from a plain cancel.
  run->started = true;
  // Stays true, read as done, when there is no action or the action returns normally.
  QVariant result = true;
  try {
    if (action) co_await action();
  } catch (const std::exception& e) {
    result = failureAnswer(describeFailure(e));
  } catch (...) {
    result = failureAnswer(QStringLiteral("Unknown error"));
  }
  const ConfirmOutcome outcome = outcomeOf(result);
  // Staying needs a failure, a live dialog set to stay, and a route that is still shown, not
  // finished and not closed.
  if (outcome.kind == ConfirmOutcome::Kind::failed && self && self->staysOnFailure_ && shownRoute &&
      !shownRoute->isFinished() && !self->closed_) {
    // Still asked: the user reads why and tries again or cancels.
    run->started = false;
    // Reads the dialog's current setting, while the toast after run->end uses the copy taken
    // before the action.
    if (self->toastsFailure_) {
      messages::toast(self.data(), QStringLiteral("Delete failed: ") + outcome.message,
                      messages::ToastKind::error);
    } else {
      self->error_->setText(outcome.message);
      self->error_->show();
    }
    self->setBusy(false);
    shownRoute->setDismissible(dismissible);
    co_return;
  }
  // Emits finished, waking an open() that waits for this run.
  run->end(outcome);
  // Here the toast has no parent, since the dialog is gone or closed.
  if (outcome.kind == ConfirmOutcome::Kind::failed && toastsFailure && (!self || self->closed_)) {
    // Cancelled while it ran: the failure is still told.
    messages::toast(nullptr, QStringLiteral("Delete failed: ") + outcome.message,
                    messages::ToastKind::error);
  }
  if (!self) co_return;
  // E.g. with closeDelayMs_ 800 the dialog shows its disabled confirm button for 800 ms, then
  // closes with true; the timer is tied to the dialog and also checks self, so a deleted dialog is
  // not touched.
  if (outcome.kind == ConfirmOutcome::Kind::done && self->closeDelayMs_ > 0 && !self->closed_) {
    // Done: shown a moment with nothing more to press, then closed.
    self->setBusy(false);
    self->delete_->setEnabled(false);
    QTimer::singleShot(self->closeDelayMs_, self.data(), [self, result] {
      if (self) self->close(result);
    });
    co_return;
  }
  // Still shown: close with the outcome. The busy flag stays: the dialog is gone.
  self->close(result);
}

QCoro::Task<ConfirmOutcome> AppConfirmDialog::open(QWidget* context, AppConfirmDialog* dialog,
                                                   bool reportFailure, bool dismissible) {
  // opener turns null if context is deleted, so the toast then gets no parent.
  QPointer<QWidget> opener(context);
  // The run is copied before awaiting because the dialog may be deleted once its route is popped.
  const std::shared_ptr<confirm_detail::ActionRun> run = dialog->run_;
  ConfirmOutcome outcome = outcomeOf(co_await ask(context, dialog, dismissible));
  // started is true here only if the route went while the action ran, because the stay path resets
  // it to false.
  if (run->started && outcome.kind == ConfirmOutcome::Kind::cancelled) {
    // Taken off the stack while its action ran (a logout, a closed window):
    // the action's own outcome, not a cancellation.
    if (!run->ended) co_await qCoro(run.get(), &confirm_detail::ActionRun::finished);
    outcome = run->outcome;
  }
  if (outcome.kind == ConfirmOutcome::Kind::failed && reportFailure)
    messages::toast(opener.data(), QStringLiteral("Delete failed: ") + outcome.message,
                    messages::ToastKind::error);
  co_return outcome;
}

void AppConfirmDialog::openThen(QWidget* context, AppConfirmDialog* dialog,
                                std::function<void()> onDone) {
  // Parameters are taken by value so they live in the coroutine frame; nothing awaits the task,
  // and the dialog opens dismissible without the failure toast.
  [](QWidget* context, AppConfirmDialog* dialog,
     std::function<void()> onDone) -> QCoro::Task<void> {
    const ConfirmOutcome outcome = co_await open(context, dialog, false);
    if (outcome.kind == ConfirmOutcome::Kind::done && onDone) onDone();
  }(context, dialog, std::move(onDone));
}

}  // namespace vexo
