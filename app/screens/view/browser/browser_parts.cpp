/*
 * Builds the widgets the two browser pages share and the helpers that fill and dress them. The
 * selection bar and the download card are driven from outside through setCount, addButton and
 * setProgress, while the shimmer placeholder drives itself, ticking only between its show and hide
 * events. The empty state holds whatever setContent last gave it. The browser_parts functions
 * assemble a header row, fade a page in under a white cover that removes itself when done, and
 * turn exceptions and batch outcomes into the lines the status bar shows.
 */
#include "view/browser/browser_parts.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "controls/app_confirm_dialog.h"
#include "controls/kit_button.h"
#include "controls/linear_bar.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/rounded_panel.h"
#include "controls/spinner.h"
#include "utils/exception.h"

namespace vexo {

// ---- BrowserSelectionBar --------------------------------------------------------------

BrowserSelectionBar::BrowserSelectionBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BrowserSelectionBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(8);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("selectionCount"));
  count_->setTextFormat(Qt::PlainText);
  count_->setFont(text_styles::emphasis());
  count_->setStyleSheet(
      palette::sheet(QStringLiteral("QLabel { color: @white; background: @white/0.15; "
                                    "border-radius: 14px; padding: 5px 14px; }")));
  row->addWidget(count_);
  row->addStretch(1);
  // Setting 0 here gives the chip its "0 selected" text before any count arrives, so countText()
  // has a value from the start.
  setCount(0);
}

// The button is reparented into the bar and added after the stretch, so buttons collect at the
// right in the order they are added; buttons_ keeps that same order for button() and buttons().
void BrowserSelectionBar::addButton(KitButton* button) {
  button->setParent(this);
  buttons_.append(button);
  layout()->addWidget(button);
}

void BrowserSelectionBar::setCount(int count) {
  count_->setText(QStringLiteral("%1 selected").arg(count));
}

QString BrowserSelectionBar::countText() const { return count_->text(); }

// A linear search by label: when two buttons share a label the first added wins, and nullptr comes
// back when none matches.
KitButton* BrowserSelectionBar::button(const QString& label) const {
  for (KitButton* b : buttons_)
    if (b->label() == label) return b;
  return nullptr;
}

// The bar has no stylesheet ground of its own; it fills its whole rect with a black rounded shape
// of radius 14, and the chip and buttons draw on top of that.
void BrowserSelectionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 14, 14);
  p.fillPath(shape, palette::black);
}

// ---- DownloadProgressCard ---------------------------------------------------------------

DownloadProgressCard::DownloadProgressCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DownloadProgressCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  spinner_ = new Spinner(16, palette::black, 2.0, this);
  row->addWidget(spinner_);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("downloadText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(text_styles::buttonLabel());
  text_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray800;")));
  // A zero minimum width and an ignored horizontal size policy let a long progress line be cut off
  // inside the card instead of widening the card and the column it sits in.
  text_->setMinimumWidth(0);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
  column->addLayout(row);
  bar_ = new LinearBar(6, palette::black, palette::gray200, this);
  column->addWidget(bar_);
}

// The line and the bar are set in one call, so a caller updates both from the same moment of the
// download.
void DownloadProgressCard::setProgress(const QString& text, double value) {
  text_->setText(text);
  bar_->setValue(value);
}

QString DownloadProgressCard::text() const { return text_->text(); }

double DownloadProgressCard::value() const { return bar_->value(); }

void DownloadProgressCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBox(p, rect(), 12, palette::white, palette::gray200);
}

// ---- ShimmerRows -------------------------------------------------------------------

ShimmerRows::ShimmerRows(int count, int rowHeight, QWidget* parent)
    : QWidget(parent), count_(count), rowHeight_(rowHeight) {
  setObjectName(QStringLiteral("ShimmerRows"));
  // 20 frames a second are plenty for a soft sweep and leave the UI thread
  // to the listing behind it.
  sweep_.setInterval(50);
  // Each tick places phase_ within a 1200 ms cycle, from 0 to just under 1: at 1500 ms elapsed,
  // 1500 % 1200 = 300, giving phase 0.25. Reading the clock instead of counting ticks keeps the
  // sweep speed steady when ticks arrive late.
  connect(&sweep_, &QTimer::timeout, this, [this] {
    phase_ = qreal(clock_.elapsed() % 1200) / 1200.0;
    update();
  });
}

void ShimmerRows::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The clock restarts on every show, so the sweep begins again at the left each time the
  // placeholder reappears.
  clock_.start();
  sweep_.start();
}

void ShimmerRows::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopping the timer on hide keeps a hidden placeholder from repainting 20 times a second.
  sweep_.stop();
}

void ShimmerRows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal width = this->width();
  // One gradient serves every row, and its centre travels from 0.3 widths left of the widget to
  // 1.3 widths: for width 1000, phase 0 puts it at -300 and phase 1 at 1300. With a half-band of
  // 0.3 widths, the light is fully off the widget at both ends, so the wrap from 1 back to 0 does
  // not jump. Outside the band, the gradient's pad spread keeps gray100.
  const qreal centre = -0.3 * width + phase_ * 1.6 * width;
  QLinearGradient light(centre - width * 0.3, 0, centre + width * 0.3, 0);
  light.setColorAt(0.0, palette::gray100);
  light.setColorAt(0.5, palette::gray50);
  light.setColorAt(1.0, palette::gray100);
  for (int i = 0; i < count_; ++i) {
    // Rows stand 12 apart, and painting stops at the first row whose top lies below the widget:
    // with rows 80 high in a widget 200 high, the tops fall at 0, 92, 184 and 276, so the fourth
    // row is skipped and the third is cut off.
    const QRectF row(0, i * (rowHeight_ + 12), width, rowHeight_);
    if (row.top() > height()) break;
    QPainterPath shape;
    shape.addRoundedRect(row, 12, 12);
    p.fillPath(shape, light);
  }
}

// ---- BrowserEmptyState -----------------------------------------------------------------

BrowserEmptyState::BrowserEmptyState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BrowserEmptyState"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  // A stretch of 1 above and 2 below sets the block a third of the way down the free space rather
  // than centred.
  column->addStretch(1);
  iconView_ = new IconView(icon_, 64, palette::gray400, this);
  column->addWidget(iconView_, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("emptyTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setFont(text_styles::dialogTitle());
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray800;")));
  column->addWidget(title_);
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("emptyLine"));
  line_->setTextFormat(Qt::PlainText);
  line_->setAlignment(Qt::AlignCenter);
  line_->setFont(text_styles::body().font());
  line_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray500;")));
  column->addWidget(line_);
  column->addStretch(2);
}

void BrowserEmptyState::setContent(Icon icon, const QString& title, const QString& line) {
  // The icon is kept next to the view so that icon() can report what is shown; until this is first
  // called, that is the folderOff default.
  icon_ = icon;
  iconView_->setIcon(icon);
  title_->setText(title);
  line_->setText(line);
}

QString BrowserEmptyState::title() const { return title_->text(); }

QString BrowserEmptyState::line() const { return line_->text(); }

namespace browser_parts {

// The back button and each action are reparented into the box, so the header owns them from then
// on. The texts column takes stretch 1, which pushes the actions to the right, and the title
// ignores its width hint, so a long title cannot push the actions off the row. titleLabel, when
// given, hands back the title label so the caller can change it later.
QWidget* header(QWidget* parent, QWidget* back, const QString& caption, const QString& title,
                const QList<QWidget*>& actions, QLabel** titleLabel) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("browserHeader"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  back->setParent(box);
  row->addWidget(back, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* captionLabel = new QLabel(caption, box);
  captionLabel->setObjectName(QStringLiteral("headerCaption"));
  captionLabel->setTextFormat(Qt::PlainText);
  captionLabel->setFont(text_styles::smallLabel());
  captionLabel->setStyleSheet(palette::sheet(QStringLiteral("color: @gray500;")));
  texts->addWidget(captionLabel);
  auto* titleText = new QLabel(title, box);
  titleText->setObjectName(QStringLiteral("headerTitle"));
  titleText->setTextFormat(Qt::PlainText);
  titleText->setFont(text_styles::heroTitle());
  titleText->setStyleSheet(palette::sheet(QStringLiteral("color: @gray900;")));
  titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleText);
  row->addLayout(texts, 1);
  for (QWidget* action : actions) {
    action->setParent(box);
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  if (titleLabel) *titleLabel = titleText;
  return box;
}

namespace {

// The page's white ground over the page, fading out: the page fades in as
// through an opacity effect, without drawing the whole page off screen on
// every frame of the fade.
class FadeCover : public QWidget {
 public:
  // The cover is a child of the page, sized to it and raised above its siblings. It ignores the
  // mouse, so the page is usable while it fades. cover_ runs from 1 to 0 with in-out easing, and
  // the cover deletes itself when the animation finishes.
  FadeCover(QWidget* page, int ms) : QWidget(page), fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("FadeCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(page->rect());
    page->installEventFilter(this);
    fade_->setDuration(ms);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      cover_ = value.toReal();
      update();
    });
    connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    fade_->start();
  }

 protected:
  // The cover follows the page: a resize resizes it, and each child added to the page raises it
  // again, so widgets the page builds during the fade stay underneath. Events are only watched
  // here; they are passed on to the base filter's result rather than consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
      setGeometry(parentWidget()->rect());
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded) raise();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The white's alpha is cover_, so the page shows through more and more as the animation falls
    // toward 0.
    p.fillRect(rect(), palette::withAlpha(palette::white, cover_));
  }

 private:
  QVariantAnimation* fade_;
  qreal cover_ = 1.0;
};

}  // namespace

// The cover is owned by the widget and deletes itself at the end of the fade, and it goes with the
// widget if the widget is destroyed first.
void fadeIn(QWidget* widget, int ms) { new FadeCover(widget, ms); }

QString failureReason(const std::exception& failure) {
  // The app's own Exception type gives its message(); any other std::exception gives what(), read
  // as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) return own->message();
  return QString::fromUtf8(failure.what());
}

}  // namespace browser_parts

QString BatchOutcome::failureText(const QString& verb, const QString& noun) const {
  return QStringLiteral("%1 %2 of %3 %4. Failed: %5")
      .arg(verb)
      .arg(done)
      .arg(total)
      .arg(noun, failures.join(QStringLiteral(", ")));
}

}  // namespace vexo
