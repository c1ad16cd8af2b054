#include "controls/app_confirm_dialog.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/look/messages.h"
#include "controls/look/palette.h"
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
    : QWidget(parent), onConfirm_(std::move(onConfirm)) {
  setObjectName(QStringLiteral("AppConfirmDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(16);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setStyleSheet(
      palette::sheet(QStringLiteral("background: @1; border-radius: 10px;"), {kRedTint}));
  auto* badgeLayout = new QHBoxLayout(badge);
  badgeLayout->setContentsMargins(0, 0, 0, 0);
  badgeLayout->addWidget(new IconView(icon, 22, kRed, badge), 0, Qt::AlignCenter);
  heading->addWidget(badge);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("confirmTitle"));
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setWordWrap(true);
  QFont titleFont = titleLabel->font();
  titleFont.setPixelSize(18);
  titleFont.setWeight(QFont::Bold);
  titleLabel->setFont(titleFont);
  titleLabel->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));
  heading->addWidget(titleLabel, 1);
  column->addLayout(heading);

  auto* paragraph = new QLabel(this);
  paragraph->setObjectName(QStringLiteral("confirmMessage"));
  paragraph->setTextFormat(Qt::RichText);
  paragraph->setWordWrap(true);
  paragraph->setText(message.toHtmlEscaped() + QStringLiteral(" <b>") +
                     highlightedName.toHtmlEscaped() + QStringLiteral("</b>"));
  QFont paragraphFont = paragraph->font();
  paragraphFont.setPixelSize(14);
  paragraph->setFont(paragraphFont);
  paragraph->setStyleSheet(palette::sheet(QStringLiteral("color: @slate600;")));
  column->addWidget(paragraph);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("confirmCancel"));
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setFixedHeight(40);
  cancel_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @slate600; background: transparent; border: none; padding: 0 16px;"
      " font-weight: 600; font-size: 14px; border-radius: 10px; }"
      "QPushButton:hover { background: @slate100; }"
      "QPushButton:disabled { color: @slate300; }")));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!busy_) close(outcomeMap(QStringLiteral("cancelled")));
  });
  buttons->addWidget(cancel_);

  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  delete_->setObjectName(QStringLiteral("confirmDelete"));
  delete_->setCursor(Qt::PointingHandCursor);
  delete_->setFixedSize(96, 40);
  delete_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @white; background: @1; border: none; font-weight: 600;"
                     " font-size: 14px; border-radius: 10px; }"
                     "QPushButton:disabled { color: transparent; background: @red600/0.55; }"),
      {kRed}));
  connect(delete_, &QPushButton::clicked, this, [this] { _confirm(); });
  auto* overlay = new QHBoxLayout(delete_);
  overlay->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(18, palette::white, 2.0, delete_);
  spinner_->setObjectName(QStringLiteral("confirmSpinner"));
  spinner_->hide();
  overlay->addWidget(spinner_, 0, Qt::AlignCenter);
  buttons->addWidget(delete_);
  column->addLayout(buttons);
}

QSize AppConfirmDialog::sizeHint() const {
  const int width = 420;
  return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                               : layout()->sizeHint().height()};
}

void AppConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(shape, palette::white);
}

void AppConfirmDialog::close(const QVariant& result) {
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, result);
}

QCoro::Task<void> AppConfirmDialog::_confirm() {
  if (busy_) co_return;
  busy_ = true;
  cancel_->setEnabled(false);
  delete_->setEnabled(false);
  spinner_->show();
  // A dialog whose action runs cannot be dismissed.
  if (ui::Navigator* navigator = ui::Navigator::of(this))
    if (ui::Route* route = navigator->routeOf(this)) route->setDismissible(false);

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
  run->end(outcomeOf(result));
  // Still shown: close with the outcome. The busy flag stays: the dialog is gone.
  if (self) self->close(result);
}

QCoro::Task<ConfirmOutcome> AppConfirmDialog::open(QWidget* context, AppConfirmDialog* dialog,
                                                   bool reportFailure, bool dismissible) {
  QPointer<QWidget> opener(context);
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) {
    delete dialog;
    co_return ConfirmOutcome{};
  }
  const std::shared_ptr<confirm_detail::ActionRun> run = dialog->run_;
  ui::Route* route = navigator->showDialog(dialog, dismissible);
  QVariant result = route->result();
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  ConfirmOutcome outcome = outcomeOf(result);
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

}  // namespace vexo
