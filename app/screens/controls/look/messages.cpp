/*
 * Builds the floating notices the screens show over a navigator and decides which may be up at
 * once. Toasts and plain snack bars each go through one application-wide slot (shownToast,
 * shownSnackBar), handed to FloatingNotice::showReplacing with the new notice. Outcome snack bars
 * instead wait in a queue per navigator (statusQueues). showNextStatus puts up the first waiting
 * entry only while none is shown, and a shown bar's destruction schedules the next one a turn
 * later. Keys let a later call replace or withdraw an entry, waiting or shown, and every text
 * passes through secrets::maskSecrets before any widget gets it.
 */
#include "controls/look/messages.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/floating_notice.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/secret_mask.h"

namespace vexo::messages {
namespace {

// The white line of text of a snack bar.
QLabel* snackLabel(const QString& text, QWidget* bar) {
  // Plain text, so angle brackets or ampersands in a message show as typed instead of as markup;
  // with word wrap a long message grows the bar in height rather than in width.
  auto* label = new QLabel(text, bar);
  label->setObjectName(QStringLiteral("snackText"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(text_styles::snackBar().font());
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @white;")));
  return label;
}

// A notice's rounded ground in `fill`.
void paintGround(QPainter& p, QWidget* notice, qreal radius, const QColor& fill) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(notice->rect()), radius, radius);
  p.fillPath(shape, fill);
}

// One toast over the navigator's routes.
class Toast : public FloatingNotice {
 public:
  Toast(ToastKind kind, const QString& text, ui::Navigator* host)
      : FloatingNotice(host, {560, 24, 56}, QStringLiteral("AppToastClosed")) {
    setObjectName(QStringLiteral("AppToast"));
    // No style-sheet background: paintEvent draws the rounded ground and the accent stripe itself.
    setAttribute(Qt::WA_StyledBackground, false);
    // ToastKind::error falls to the last branch of each of these three choices, so it gets the
    // danger colour, the error mark and the third title.
    accent_ = kind == ToastKind::success ? palette::success
              : kind == ToastKind::info  ? palette::info
                                         : palette::danger;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 10, 12);
    row->setSpacing(12);
    const Icon mark = kind == ToastKind::success ? Icon::checkCircle
                      : kind == ToastKind::info  ? Icon::info
                                                 : Icon::error;
    auto* icon = new IconView(mark, 22, accent_, this);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(kind == ToastKind::success ? QStringLiteral("Success")
                             : kind == ToastKind::info  ? QStringLiteral("Info")
                                                        : QStringLiteral("Something went wrong"),
                             this);
    title->setObjectName(QStringLiteral("toastTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setStyleSheet(palette::sheet(QStringLiteral("color: @white;")));
    column->addWidget(title);
    // Trimmed first, so a message of only spaces or newlines adds no body label and the toast
    // shows its title alone; e.g. toast(w, "  ") shows just "Success".
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
      auto* body = new QLabel(trimmed, this);
      body->setObjectName(QStringLiteral("toastText"));
      body->setWordWrap(true);
      body->setTextFormat(Qt::PlainText);
      QFont bodyFont = body->font();
      bodyFont.setPixelSize(13);
      body->setFont(bodyFont);
      body->setStyleSheet(palette::sheet(QStringLiteral("color: @white/0.82;")));
      column->addWidget(body);
    }
    row->addLayout(column, 1);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("toastClose"));
    close->setIcon(icons::icon(Icon::close, palette::whiteStrong));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    connect(close, &QToolButton::clicked, this, &Toast::dismiss);
    row->addWidget(close, 0, Qt::AlignTop);
  }

 protected:
  // The ground first, radius 10, then a 5 px accent stripe at the left; clipping to the same
  // rounded shape trims the stripe's outer corners so they follow the curve instead of standing
  // out square.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGround(p, this, 10, palette::charcoal);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, 5, height()), accent_);
  }

 private:
  QColor accent_;
};

// One snack bar over the navigator's routes.
class SnackBar : public FloatingNotice {
 public:
  SnackBar(const QString& text, ui::Navigator* host)
      : FloatingNotice(host, {560, 24, 48}, QStringLiteral("SnackBarClosed")) {
    setObjectName(QStringLiteral("SnackBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->addWidget(snackLabel(text, this), 1);
  }

  // A text button at the end of the row that runs `action` and closes the
  // snack bar.
  void addAction(const QString& actionLabel, std::function<void()> action) {
    auto* button = new QPushButton(actionLabel, this);
    button->setObjectName(QStringLiteral("snackAction"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFont(text_styles::appFace(14, 700));
    button->setStyleSheet(palette::sheet(
        QStringLiteral("QPushButton { color: @indigo50; border: none; padding: 0 4px; }"
                       " QPushButton:hover { color: @white; }")));
    // The action is moved into the lambda, so it lives as long as the connection; the bar is
    // dismissed before the action runs, and the action still runs if the bar is already gone.
    QPointer<SnackBar> self(this);
    connect(button, &QPushButton::clicked, this, [self, action = std::move(action)] {
      if (self) self->dismiss();
      if (action) action();
    });
    // layout() is the QHBoxLayout the constructor installed, which makes the cast hold; since the
    // label stretches with factor 1, each added button lands at the row's right end in the order
    // added.
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGround(p, this, 8, palette::snackGray);
  }
};

// One snack bar that reports an outcome, in its colour and with its mark.
class StatusSnackBar : public FloatingNotice {
 public:
  StatusSnackBar(const QString& text, SnackKind kind, bool closable, ui::Navigator* host)
      : FloatingNotice(host, {560, 24, 48}, QStringLiteral("SnackBarClosed")),
        fill_(kind == SnackKind::success ? palette::success : palette::danger) {
    setObjectName(QStringLiteral("SnackBar"));
    setProperty("snackKind",
                kind == SnackKind::success ? QStringLiteral("success") : QStringLiteral("failure"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(new IconView(kind == SnackKind::success ? Icon::checkCircle : Icon::error, 22,
                                palette::white, this),
                   0, Qt::AlignVCenter);
    row->addWidget(snackLabel(text, this), 1);
    // A bar that closes itself ends here; showNextStatus asks for a close button exactly when the
    // duration is kUntilDismissed, so a bar that never times out always has one.
    if (!closable) return;
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("snackClose"));
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setIcon(icons::icon(Icon::close, palette::white));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    connect(close, &QToolButton::clicked, this, &StatusSnackBar::dismiss);
    row->addWidget(close, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGround(p, this, 10, fill_);
  }

 private:
  QColor fill_;
};

// The outcome snack bars of each navigator: the one shown and those waiting
// for it, in order.
struct StatusQueue {
  // Everything needed to build the bar later; the text is already masked when it is queued.
  struct Waiting {
    QString text;
    SnackKind kind;
    int durationMs;
    QString key;
  };
  // Turns null by itself once the bar is destroyed, which is what lets showNextStatus treat the
  // slot as free.
  QPointer<FloatingNotice> shown;
  // Cleared as soon as the shown bar is replaced or withdrawn, so a second call with the same key
  // while that bar is still closing does not match it again.
  QString shownKey;
  QList<Waiting> waiting;
};

// One queue per navigator pointer, built on first use; statusSnackBar removes a navigator's entry
// when that navigator is destroyed.
QHash<ui::Navigator*, StatusQueue>& statusQueues() {
  static QHash<ui::Navigator*, StatusQueue> queues;
  return queues;
}

// Does nothing when the navigator has no queue, a bar is still up, or nothing waits; otherwise
// shows the first waiting entry, which is where a replacement for a shown bar was put.
void showNextStatus(ui::Navigator* host) {
  QHash<ui::Navigator*, StatusQueue>& queues = statusQueues();
  auto it = queues.find(host);
  if (it == queues.end()) return;
  if (it->shown || it->waiting.isEmpty()) return;
  const StatusQueue::Waiting next = it->waiting.takeFirst();
  auto* bar = new StatusSnackBar(next.text, next.kind, next.durationMs == kUntilDismissed, host);
  if (!next.key.isEmpty()) bar->setProperty("noticeKey", next.key);
  it->shown = bar;
  it->shownKey = next.key;
  // The next one a turn later: a bar is also destroyed with its navigator,
  // and what is posted to a navigator that is gone never runs.
  QObject::connect(bar, &QObject::destroyed, host,
                   [host] { QTimer::singleShot(0, host, [host] { showNextStatus(host); }); });
  bar->present(next.durationMs);
}

// One slot for the whole application, not one per navigator as with the outcome bars;
// showReplacing gets the slot together with the new toast.
QPointer<FloatingNotice>& shownToast() {
  static QPointer<FloatingNotice> toast;
  return toast;
}

QPointer<FloatingNotice>& shownSnackBar() {
  static QPointer<FloatingNotice> snack;
  return snack;
}

}  // namespace

int& toastDurationMs() {
  static int duration = 3000;
  return duration;
}

int& snackBarDurationMs() {
  static int duration = 4000;
  return duration;
}

void toast(QWidget* context, const QString& text, ToastKind kind) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  FloatingNotice::showReplacing(shownToast(), new Toast(kind, secrets::maskSecrets(text), host),
                                toastDurationMs());
}

void statusSnackBar(QWidget* context, const QString& text, SnackKind kind, int durationMs) {
  statusSnackBar(context, text, kind, durationMs, QString());
}

void statusSnackBar(QWidget* context, const QString& text, SnackKind kind, int durationMs,
                    const QString& key) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  QHash<ui::Navigator*, StatusQueue>& queues = statusQueues();
  // The destroyed hook is connected once, on the navigator's first outcome bar, before
  // queues[host] creates the entry; later calls find the entry and connect nothing.
  if (!queues.contains(host))
    QObject::connect(host, &QObject::destroyed, [host] { statusQueues().remove(host); });
  StatusQueue& queue = queues[host];
  const StatusQueue::Waiting entry{secrets::maskSecrets(text), kind, durationMs, key};
  // An empty key skips both searches, so unkeyed entries only ever join the end.
  if (!key.isEmpty()) {
    // In the place of the bar of the same key: first when it is shown.
    if (queue.shown && queue.shownKey == key) {
      queue.waiting.prepend(entry);
      queue.shownKey.clear();
      queue.shown->dismiss();  // the next one shows a turn later
      return;
    }
    // A waiting bar of the key is overwritten in place and keeps its turn, and only the first such
    // entry is touched; e.g. with waiting [a, b (key x), c], a new x bar replaces b and still
    // shows second.
    for (StatusQueue::Waiting& waiting : queue.waiting) {
      if (waiting.key != key) continue;
      waiting = entry;
      return;
    }
  }
  // Appended last and shown at once only when no bar is up; otherwise showNextStatus returns and
  // the destroyed hook brings it up in turn.
  queue.waiting.append(entry);
  showNextStatus(host);
}

void withdrawStatus(QWidget* context, const QString& key) {
  // Unkeyed bars cannot be withdrawn: an empty key returns before anything is looked up.
  if (key.isEmpty()) return;
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  QHash<ui::Navigator*, StatusQueue>& queues = statusQueues();
  auto it = queues.find(host);
  if (it == queues.end()) return;
  // Every waiting entry of the key goes, not just the first.
  it->waiting.removeIf([&key](const StatusQueue::Waiting& waiting) { return waiting.key == key; });
  // A shown bar of the key is dismissed with its key cleared; the next waiting entry then follows
  // through the destroyed hook.
  if (it->shown && it->shownKey == key) {
    it->shownKey.clear();
    it->shown->dismiss();
  }
}

void snackBar(QWidget* context, const QString& text, SnackAction action, int durationMs) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  auto* bar = new SnackBar(secrets::maskSecrets(text), host);
  // A callback with an empty label is dropped, since only a labelled action gets a button.
  if (!action.label.isEmpty()) bar->addAction(action.label, std::move(action.callback));
  // A negative duration takes the current snackBarDurationMs(); zero and positive values pass
  // through unchanged.
  FloatingNotice::showReplacing(shownSnackBar(), bar,
                                durationMs < 0 ? snackBarDurationMs() : durationMs);
}

}  // namespace vexo::messages
