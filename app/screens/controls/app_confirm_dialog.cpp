#include "controls/app_confirm_dialog.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "utils/exception.h"

namespace vexo {
namespace {

const QColor& kRed = palette::red600;
const QColor& kRedTint = palette::red100;
const QString kOutcome = QStringLiteral("outcome");
const QString kMessage = QStringLiteral("message");

QVariantMap outcomeMap(const QString& outcome, const QString& message = {}) {
  QVariantMap map;
  map.insert(kOutcome, outcome);
  if (!message.isNull()) map.insert(kMessage, message);
  return map;
}

ConfirmOutcome outcomeOf(const QVariant& result) {
  const QVariantMap map = result.toMap();
  const QString outcome = map.value(kOutcome).toString();
  if (outcome == QLatin1String("done")) return {ConfirmOutcome::Kind::done, {}};
  if (outcome == QLatin1String("failed"))
    return {ConfirmOutcome::Kind::failed, map.value(kMessage).toString()};
  return {ConfirmOutcome::Kind::cancelled, {}};
}

}  // namespace

AppConfirmDialog::AppConfirmDialog(QString title, QString message, QString highlightedName,
                                   Icon icon, ConfirmAction onConfirm, QWidget* parent)
    : AppConfirmDialog(
          ConfirmTexts{std::move(title), std::move(message), std::move(highlightedName)}, icon,
          std::move(onConfirm), ConfirmStyle{}, parent) {}

AppConfirmDialog::AppConfirmDialog(ConfirmTexts texts, Icon icon, ConfirmAction onConfirm,
                                   ConfirmStyle style, QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), style_(style) {
  setObjectName(QStringLiteral("AppConfirmDialog"));
  if (style_.look == ConfirmLook::centered) {
    setAttribute(Qt::WA_TranslucentBackground);
    buildCentered(texts, icon);
  } else {
    buildHeading(texts, icon);
  }
  error_->setObjectName(QStringLiteral("confirmError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {kRed}));
  error_->hide();
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!busy_) close(outcomeMap(QStringLiteral("cancelled")));
  });
  connect(delete_, &QPushButton::clicked, this, [this] { _confirm(); });
  auto* overlay = new QHBoxLayout(delete_);
  overlay->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(18, palette::white, 2.0, delete_);
  spinner_->setObjectName(QStringLiteral("confirmSpinner"));
  spinner_->hide();
  overlay->addWidget(spinner_, 0, Qt::AlignCenter);
}

void AppConfirmDialog::buildHeading(const ConfirmTexts& texts, Icon icon) {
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
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  QString html = texts.message.toHtmlEscaped();
  if (!texts.highlighted.isEmpty())
    html += QStringLiteral(" <b>") + texts.highlighted.toHtmlEscaped() + QStringLiteral("</b>");
  message_->setText(html);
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
  delete_->setFixedSize(qMax(96, QFontMetrics(labelFont).horizontalAdvance(texts.confirm) + 32),
                        40);
  delete_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @1; border: none; font-weight: 600;"
                     " font-size: 14px; border-radius: 10px; }"
                     "QPushButton:disabled { color: transparent; background: @2; }"),
      {accent, palette::withAlpha(accent, 0.55)}));
  buttons->addWidget(delete_);
  column->addLayout(buttons);
}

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
  cancel_->setStyleSheet(
      cancel_->styleSheet().replace(palette::sheet(QStringLiteral("color: @white")),
                                    palette::sheet(QStringLiteral("color: @gray700"))));
  delete_ = home_widgets::filledButton(texts.confirm, accent, this);
  delete_->setObjectName(QStringLiteral("confirmButton"));
  row->addWidget(cancel_, 1);
  row->addWidget(delete_, 1);
  column->addLayout(row);
}

QString AppConfirmDialog::titleText() const { return title_->text(); }
QString AppConfirmDialog::text() const { return message_->text(); }

QString AppConfirmDialog::errorShown() const {
  return error_->isVisibleTo(this) ? error_->text() : QString();
}

void AppConfirmDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_->setEnabled(!busy);
  delete_->setEnabled(!busy);
  spinner_->setVisible(busy);
}

QSize AppConfirmDialog::sizeHint() const {
  if (style_.look == ConfirmLook::centered) {
    const int height = layout()->heightForWidth(style_.width);
    return {style_.width, height > 0 ? height : layout()->sizeHint().height()};
  }
  const int width = 420;
  return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                               : layout()->sizeHint().height()};
}

void AppConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const qreal radius = style_.look == ConfirmLook::centered ? 20 : 16;
  shape.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(shape, palette::white);
}

void AppConfirmDialog::close(const QVariant& result) {
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, result);
}

QCoro::Task<void> AppConfirmDialog::_confirm() {
  if (busy_) co_return;
  setBusy(true);
  error_->hide();
  // A dialog whose action runs cannot be dismissed.
  ui::Route* route = nullptr;
  if (ui::Navigator* navigator = ui::Navigator::of(this)) route = navigator->routeOf(this);
  QPointer<ui::Route> shownRoute(route);
  const bool dismissible = route && route->isDismissible();
  if (route) route->setDismissible(false);

  QPointer<AppConfirmDialog> self(this);
  // The dialog may go while the action runs: what the rest needs is copied.
  const ConfirmAction action = onConfirm_;
  const std::shared_ptr<confirm_detail::ActionRun> run = run_;
  run->started = true;
  QVariantMap result = outcomeMap(QStringLiteral("done"));
  try {
    if (action) co_await action();
  } catch (const std::exception& e) {
    result = outcomeMap(QStringLiteral("failed"), describeFailure(e));
  } catch (...) {
    result = outcomeMap(QStringLiteral("failed"), QStringLiteral("Unknown error"));
  }
  const ConfirmOutcome outcome = outcomeOf(result);
  if (outcome.kind == ConfirmOutcome::Kind::failed && self && self->staysOnFailure_ && shownRoute &&
      !shownRoute->isFinished()) {
    // Still asked: the user reads why and tries again or cancels.
    run->started = false;
    self->error_->setText(outcome.message);
    self->error_->show();
    self->setBusy(false);
    shownRoute->setDismissible(dismissible);
    co_return;
  }
  run->end(outcome);
  // Still shown: close with the outcome. The busy flag stays: the dialog is gone.
  if (self) self->close(result);
}

QCoro::Task<ConfirmOutcome> AppConfirmDialog::open(QWidget* context, AppConfirmDialog* dialog,
                                                   bool reportFailure, bool dismissible) {
  QPointer<QWidget> opener(context);
  const std::shared_ptr<confirm_detail::ActionRun> run = dialog->run_;
  ConfirmOutcome outcome = outcomeOf(co_await ask(context, dialog, dismissible));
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
  [](QWidget* context, AppConfirmDialog* dialog,
     std::function<void()> onDone) -> QCoro::Task<void> {
    const ConfirmOutcome outcome = co_await open(context, dialog, false);
    if (outcome.kind == ConfirmOutcome::Kind::done && onDone) onDone();
  }(context, dialog, std::move(onDone));
}

}  // namespace vexo
