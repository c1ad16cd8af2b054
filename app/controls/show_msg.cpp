/*
 * Builds and shows the toasts of show_msg. Each call finds the navigator that hosts the context
 * and builds a Toast: a dark rounded card with a coloured left strip, an icon, a title, an
 * optional body and a close button. The Toast goes to FloatingNotice::showReplacing together with
 * the single process-wide slot that holds the shown toast and the current duration. Because the
 * slot is a QPointer, it reads null once the toast it holds is destroyed.
 */
#include "controls/show_msg.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/app_icons.h"
#include "controls/floating_notice.h"

namespace vexo::show_msg {
namespace {

const QColor kBackground(0x1F, 0x29, 0x33);
const QColor kSuccess(0x22, 0xC5, 0x5E);
const QColor kError(0xEF, 0x44, 0x44);

// One toast over the navigator's routes.
class Toast : public FloatingNotice {
 public:
  Toast(ToastKind kind, const QString& text, ui::Navigator* host)
      : FloatingNotice(host, {560, 24, 56}, QStringLiteral("AppToastClosed")) {
    setObjectName(QStringLiteral("AppToast"));
    // The card is drawn in paintEvent, so the style-sheet background is turned off and does not
    // fill the area outside the rounded corners.
    setAttribute(Qt::WA_StyledBackground, false);
    accent_ = kind == ToastKind::success ? kSuccess : kError;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 10, 12);
    row->setSpacing(12);
    auto* icon = new IconView(kind == ToastKind::success ? AppIcon::checkCircle : AppIcon::error,
                              22, accent_, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(kind == ToastKind::success ? QStringLiteral("Success")
                                                        : QStringLiteral("Something went wrong"),
                             this);
    title->setObjectName(QStringLiteral("toastTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title);
    // Text that is only whitespace counts as empty, and the toast then shows just its title.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
      auto* body = new QLabel(trimmed, this);
      body->setObjectName(QStringLiteral("toastText"));
      body->setWordWrap(true);
      // Plain text keeps any markup inside a message from being rendered as rich text.
      body->setTextFormat(Qt::PlainText);
      QFont bodyFont = body->font();
      bodyFont.setPixelSize(13);
      body->setFont(bodyFont);
      body->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.82);"));
      column->addWidget(body);
    }
    row->addLayout(column, 1);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("toastClose"));
    close->setIcon(app_icons::icon(AppIcon::close, QColor(255, 255, 255, 190)));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    // Clicking close calls dismiss on this toast, so it can go before its duration ends.
    connect(close, &QToolButton::clicked, this, &Toast::dismiss);
    row->addWidget(close, 0, Qt::AlignTop);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, kBackground);
    // Clipping to the rounded shape makes the 5-pixel accent strip follow the left corners instead
    // of showing square edges.
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, 5, height()), accent_);
  }

 private:
  QColor accent_;
};

// A function-local static gives one slot for the whole process, created on first use.
QPointer<FloatingNotice>& shown() {
  static QPointer<FloatingNotice> toast;
  return toast;
}

void showToast(QWidget* context, const QString& text, ToastKind kind) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  // Without a navigator no Toast is built, so nothing is allocated or shown.
  if (!host) return;
  FloatingNotice::showReplacing(shown(), new Toast(kind, text, host), durationMs());
}

}  // namespace

int& durationMs() {
  // The value is read at each showToast, so assigning through this reference affects only toasts
  // shown afterwards.
  static int duration = 3000;
  return duration;
}

void showMsg(const QString& text, QWidget* context) {
  showToast(context, text, ToastKind::success);
}

void showErrorMsg(const QString& text, QWidget* context) {
  showToast(context, text, ToastKind::error);
}

}  // namespace vexo::show_msg
