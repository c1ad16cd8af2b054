/*
 * Builds the fixed-width "Start Cloud Sync?" card, which shows the destination path above its two
 * buttons, and runs it as a route on the navigator that holds the caller's widget. Each button
 * pops that route with its own boolean. ask() starts a coroutine that awaits the popped value and
 * passes true to the callback only when that value is the boolean true; any other result gives
 * false.
 */
#include "view/sync/cloud_sync_dialog.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/sync/sync_parts.h"

namespace vexo {

CloudSyncDialog::CloudSyncDialog(const QString& destination, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CloudSyncDialog"));
  setFixedWidth(460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(14);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  heading->addWidget(new IconView(Icon::cloudDownload, 26, palette::richBlack, this));
  auto* title = new QLabel(QStringLiteral("Start Cloud Sync?"), this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setFont(text_styles::dialogTitle());
  title->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));
  heading->addWidget(title, 1);
  column->addLayout(heading);
  auto* lead = new QLabel(QStringLiteral("Files will be downloaded to:"), this);
  lead->setFont(text_styles::body().font());
  lead->setStyleSheet(palette::sheet(QStringLiteral("color: @slate700;")));
  column->addWidget(lead);
  auto* path = new QLabel(destination, this);
  path->setObjectName(QStringLiteral("dialogPath"));
  // The destination is shown as plain text, so a path containing markup characters is never read
  // as rich text.
  path->setTextFormat(Qt::PlainText);
  path->setWordWrap(true);
  path->setFont(text_styles::pathText());
  path->setStyleSheet(palette::sheet(QStringLiteral(
      "QLabel { color: @slate800; background: @slate100; border-radius: 8px; padding: 12px; }")));
  column->addWidget(path);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("dialogCancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFixedHeight(40);
  cancel->setFont(text_styles::buttonLabel());
  cancel->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @slate700; background: transparent; border: none; padding: 0 16px;"
      " border-radius: 8px; } QPushButton:hover { background: @slate100; }")));
  connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
  buttons->addWidget(cancel);
  auto* start = new QPushButton(QStringLiteral("Start Sync"), this);
  start->setObjectName(QStringLiteral("dialogStart"));
  start->setCursor(Qt::PointingHandCursor);
  start->setFixedHeight(40);
  start->setFont(text_styles::buttonLabel());
  start->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @white; background: @richBlack; border: none; padding: 0 20px;"
      " border-radius: 8px; } QPushButton:hover { background: @richBlackHover; }")));
  connect(start, &QPushButton::clicked, this, [this] { close(true); });
  buttons->addWidget(start);
  column->addLayout(buttons);
}

void CloudSyncDialog::close(bool start) {
  // If no navigator holds the dialog, a click on either button does nothing.
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, start);
}

void CloudSyncDialog::ask(QWidget* context, const QString& destination,
                          std::function<void(bool)> done) {
  // The coroutine is an immediately invoked lambda, so ask() returns to its caller as soon as the
  // coroutine first suspends, while the dialog stays open. The context is kept as a QPointer so
  // the code can tell afterwards whether it was destroyed while the dialog was open.
  [](QPointer<QWidget> owner, QWidget* dialog,
     std::function<void(bool)> done) -> QCoro::Task<void> {
    // The dialog is created without a parent and handed to vexo::ask together with the context's
    // current pointer.
    const QVariant result = co_await vexo::ask(owner.data(), dialog);
    // The type check makes an empty or non-boolean result count as false, whereas toBool() alone
    // could turn some other values into true.
    if (owner) done(result.typeId() == QMetaType::Bool && result.toBool());
  }(context, new CloudSyncDialog(destination), std::move(done));
}

void CloudSyncDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(shape, palette::white);
}

}  // namespace vexo
