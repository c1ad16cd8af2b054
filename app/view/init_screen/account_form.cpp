/*
 * Builds the shared pieces of the account screens. These are labelled input fields whose border,
 * fill and icon colour follow focus and error state, an error banner, a filled button that swaps
 * its label for a spinner while busy, a drawn check box and a text link. Helpers make the header
 * row, white backgrounds and a scroll area that centres a form. Widgets get object names derived
 * from a name the caller gives. AccountField and PrimaryButton take a Metrics set, so setMetrics
 * can switch them between regular and compact sizes. Each field keeps its focus and error flags
 * and repaints its box through restyle whenever either changes.
 */
#include "view/init_screen/account_form.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/spinner.h"
#include "view/look/palette.h"
#include "view/look/text_styles.h"

namespace vexo::account_ui {

// Either side being small is enough: 600 x 900 is compact by width, 1024 x 700 is compact by
// height, and 1024 x 800 is regular.
bool isCompact(const QSize& size) { return size.width() < 520 || size.height() < 760; }

// The values are positional, in the order Metrics declares its fields. Every compact value is
// smaller than its regular counterpart.
Metrics Metrics::regular() { return {32, 15, 14, 15, 52, 52, 16, 20}; }
Metrics Metrics::compact() { return {26, 14, 13, 14, 46, 46, 15, 14}; }

// True only when the navigator found for the screen holds a route whose widget is this very
// screen. A null screen, or a screen with no navigator, counts as off the stack.
bool isOnStack(const QWidget* screen) {
  if (!screen) return false;
  ui::Navigator* navigator = ui::Navigator::of(screen);
  if (!navigator) return false;
  for (const ui::Route* route : navigator->routes())
    if (route->widget() == screen) return true;
  return false;
}

// Plain text format keeps the string from being read as rich text. The colour goes through the
// palette's WindowText role rather than a style sheet.
QLabel* makeText(const QString& text, int size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(text_styles::montserrat(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// ---- AccountField ----------------------------------------------------------------

AccountField::AccountField(const QString& label, const QString& hint, AppIcon icon, bool password,
                           const QString& name, QWidget* parent)
    : QWidget(parent) {
  // Every object name starts with `name`. The line edit takes it as is, while the label, box, eye
  // button and error line add a suffix. restyle uses the box's name as its selector.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  label_ = makeText(label, 14, 600, kLabel, this);
  label_->setObjectName(name + QStringLiteral("Label"));
  column->addWidget(label_);

  box_ = new QFrame(this);
  box_->setObjectName(name + QStringLiteral("Box"));
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(14, 0, 8, 0);
  row->setSpacing(10);
  icon_ = new IconView(icon, 20, kHint, box_);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  input_ = new QLineEdit(box_);
  input_->setObjectName(name);
  input_->setPlaceholderText(hint);
  input_->setFrame(false);
  input_->setFont(text_styles::montserrat(15, 500));
  input_->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
          .arg(kInk.name()));
  QPalette palette = input_->palette();
  palette.setColor(QPalette::PlaceholderText, kHint);
  input_->setPalette(palette);
  // The filter reports the line edit's focus changes to eventFilter, which repaints the box.
  input_->installEventFilter(this);
  row->addWidget(input_, 1);
  // Only password fields start hidden and get the eye button; setTextHidden checks eye_ before
  // touching it.
  if (password) {
    input_->setEchoMode(QLineEdit::Password);
    hidden_ = true;
    eye_ = new QToolButton(box_);
    eye_->setObjectName(name + QStringLiteral("Toggle"));
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setAutoRaise(true);
    // The eye takes no focus, so clicking it leaves the caret in the line edit and causes no
    // focus-out restyle.
    eye_->setFocusPolicy(Qt::NoFocus);
    eye_->setIconSize(QSize(20, 20));
    eye_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; }"));
    connect(eye_, &QToolButton::clicked, this, [this] { setTextHidden(!hidden_); });
    row->addWidget(eye_, 0, Qt::AlignVCenter);
    // Sets the first icon; the echo mode is already Password at this point.
    setTextHidden(true);
  }
  column->addWidget(box_);

  error_ = makeText(QString(), 12, 500, kError, this);
  error_->setObjectName(name + QStringLiteral("Error"));
  error_->setWordWrap(true);
  error_->hide();
  column->addWidget(error_);
  // Starts at the regular sizes; setMetrics can switch the field to compact later.
  setMetrics(Metrics::regular());
}

void AccountField::setTextHidden(bool hidden) {
  hidden_ = hidden;
  input_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  // The open eye while the text is hidden, the struck-through eye while shown.
  if (eye_)
    eye_->setIcon(app_icons::icon(hidden ? AppIcon::visibility : AppIcon::visibilityOff, kHint));
  // The property mirrors the icon choice as a readable flag: it is true while the text is hidden
  // and the open eye shows.
  if (eye_) eye_->setProperty("showsOpenEye", hidden);
}

QString AccountField::text() const { return input_->text(); }

// Any value counts as an error, even an empty string: the message line shows and the border turns
// red. nullopt clears both.
void AccountField::setError(const std::optional<QString>& error) {
  hasError_ = error.has_value();
  error_->setText(error.value_or(QString()));
  error_->setVisible(hasError_);
  restyle();
}

// The answer comes from hasError_, not from the label text, so an empty error reads back as an
// empty string rather than nullopt.
std::optional<QString> AccountField::error() const {
  if (!hasError_) return std::nullopt;
  return error_->text();
}

// Only the label and input fonts and the box height change; the error line keeps size 12.
void AccountField::setMetrics(const Metrics& metrics) {
  label_->setFont(text_styles::montserrat(metrics.label, 600));
  input_->setFont(text_styles::montserrat(metrics.input, 500));
  box_->setFixedHeight(metrics.fieldHeight);
  restyle();
}

// Error outranks focus for the border. A focused field with an error gets a 1.5px red border on
// white fill, while an idle field without an error gets a 1px kBorder line on kFieldFill. The id
// selector keeps the rule on the box itself.
void AccountField::restyle() {
  const QColor border = hasError_ ? kError : focused_ ? palette::richBlack : kBorder;
  const QString width = focused_ || hasError_ ? QStringLiteral("1.5px") : QStringLiteral("1px");
  box_->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3 solid %4;"
                                     " border-radius: 12px; }")
                          .arg(box_->objectName(),
                               focused_ ? QStringLiteral("white") : kFieldFill.name(), width,
                               border.name()));
  icon_->setColor(focused_ ? palette::richBlack : kHint);
}

// Every event is passed on after the check, so the line edit still receives its own focus events.
bool AccountField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    focused_ = event->type() == QEvent::FocusIn;
    restyle();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- ErrorBanner ----------------------------------------------------------------

ErrorBanner::ErrorBanner(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("errorBanner"));
  setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#errorBanner { background: @red50; border: 1px solid @red200;"
                     " border-radius: 12px; }")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(new IconView(AppIcon::error, 20, kError, this), 0, Qt::AlignTop);
  text_ = makeText(QString(), 13, 500, palette::red700, this);
  text_->setObjectName(QStringLiteral("errorBannerText"));
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  // Starts hidden, so text() reports nullopt until setText is given a value.
  hide();
}

// nullopt hides the banner and empties the text. Any value, an empty one included, shows it.
void ErrorBanner::setText(const std::optional<QString>& text) {
  text_->setText(text.value_or(QString()));
  setVisible(text.has_value());
}

// Reads only the explicit hidden flag, so the banner still reports its text while an ancestor is
// hidden.
std::optional<QString> ErrorBanner::text() const {
  if (isHidden()) return std::nullopt;
  return text_->text();
}

// ---- PrimaryButton ----------------------------------------------------------------

PrimaryButton::PrimaryButton(const QString& label, const QString& name, QWidget* parent)
    : QPushButton(label, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // A layout on the button itself centres the spinner over the face; the spinner stays hidden
  // until setBusy.
  auto* overlay = new QHBoxLayout(this);
  overlay->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(20, palette::white, 2.2, this);
  spinner_->setObjectName(name + QStringLiteral("Spinner"));
  spinner_->hide();
  overlay->addWidget(spinner_, 0, Qt::AlignCenter);
  setMetrics(Metrics::regular());
}

// Busy also disables the button, so clicks stop until busy is cleared.
void PrimaryButton::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
  spinner_->setVisible(busy);
  update();
}

void PrimaryButton::setMetrics(const Metrics& metrics) {
  setFixedHeight(metrics.buttonHeight);
  setFont(text_styles::montserrat(metrics.button, 600));
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 12, 12);
  // The fill is chosen in order: busy or disabled at 70% opacity, then pressed (darker), then
  // hovered (a lighter richBlack1), else plain richBlack.
  QColor fill = palette::richBlack;
  if (busy_ || !isEnabled())
    fill.setAlphaF(0.7);
  else if (isDown())
    fill = fill.darker(120);
  else if (underMouse())
    fill = palette::richBlack1.lighter(115);
  p.fillPath(shape, fill);
  // While busy, both the focus ring and the label are left out, so only the spinner shows over the
  // fill.
  if (hasFocus() && !busy_) {
    p.setPen(QPen(palette::crystal, 2));
    p.drawPath(shape);
  }
  if (busy_) return;
  p.setPen(palette::white);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- TickBox ----------------------------------------------------------------

TickBox::TickBox(const QString& text, const QString& name, QWidget* parent)
    : QCheckBox(text, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFont(text_styles::montserrat(14, 500));
}

QSize TickBox::sizeHint() const {
  // 18 for the box, 10 for the gap, the text's advance and 2 spare pixels. A label 100 wide asks
  // for 130 x 24.
  return {18 + 10 + QFontMetrics(font()).horizontalAdvance(text()) + 2, 24};
}

void TickBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 16.5 square sits 0.75 in so that a 1.5 pen, centred on the path, ends exactly on the 18
  // pixel box: 0.75 + 16.5 + 0.75 = 18. The box is centred vertically.
  const QRectF box(0.75, (height() - 18) / 2.0 + 0.75, 16.5, 16.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  if (isChecked()) {
    p.fillPath(shape, palette::richBlack);
    app_icons::paint(p, box.adjusted(2, 2, -2, -2), AppIcon::check, palette::white);
  } else {
    p.fillPath(shape, palette::white);
    p.setPen(QPen(hasFocus() ? palette::richBlack : kHint, 1.5));
    p.drawPath(shape);
  }
  p.setPen(kLabel);
  p.setFont(font());
  // The text starts at 28, which is the 18 box plus the 10 gap, matching sizeHint.
  p.drawText(QRect(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- LinkButton ----------------------------------------------------------------

LinkButton::LinkButton(const QString& label, const QString& name, int size, QWidget* parent)
    : QPushButton(label, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setFont(text_styles::montserrat(size, 600));
  // Left-aligned text with no side padding; the underline appears only under the pointer.
  setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                               " padding: 2px 0; text-align: left; }"
                               "QPushButton:hover { text-decoration: underline; }")
                    .arg(palette::richBlack.name()));
}

// ---- Header and layout helpers ----------------------------------------------------

QWidget* makeLogoTile(int size, QWidget* parent) {
  auto* tile = new QFrame(parent);
  tile->setObjectName(QStringLiteral("logoTile"));
  tile->setFixedSize(size, size);
  // Corner radius and icon size scale from a 44 pixel design. Size 40 gives a radius of 40*12/44 =
  // 10 and a 21 pixel icon, since integer division rounds down.
  tile->setStyleSheet(QStringLiteral("QFrame#logoTile { background: %1; border-radius: %2px; }")
                          .arg(palette::richBlack.name())
                          .arg(size * 12 / 44));
  auto* layout = new QHBoxLayout(tile);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new IconView(AppIcon::folder, size * 24 / 44, palette::white, tile), 0,
                    Qt::AlignCenter);
  return tile;
}

// The back button, logo tile and name sit left with a stretch after them. The button is handed out
// through `back` when that is non-null; connecting its click is left to the caller.
QWidget* makeHeaderRow(const QString& backName, QWidget* parent, QPushButton** back) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* backButton = new QPushButton(header);
  backButton->setObjectName(backName);
  backButton->setCursor(Qt::PointingHandCursor);
  backButton->setFixedSize(40, 40);
  backButton->setIcon(app_icons::icon(AppIcon::arrowBack, kLabel));
  backButton->setIconSize(QSize(20, 20));
  backButton->setStyleSheet(
      QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; }"
                     "QPushButton:hover { background: %2; }")
          .arg(kBorder.name(), kFieldFill.name()));
  row->addWidget(backButton);
  row->addSpacing(4);
  row->addWidget(makeLogoTile(40, header));
  row->addWidget(makeText(QStringLiteral("Vexo"), 22, 700, palette::richBlack, header));
  row->addStretch(1);
  if (back) *back = backButton;
  return header;
}

// Stretches of 1 above and below centre the content vertically while the viewport is taller than
// it. The 1 : 100 : 1 horizontal stretches give the content the width up to maxWidth and split the
// rest evenly on both sides. Taller content scrolls vertically. Horizontal scrolling is off, and
// widgetResizable makes the holder follow the viewport's width.
QScrollArea* centreInScroll(QWidget* content, int maxWidth, const QMargins& margins,
                            QWidget* pane) {
  auto* scroll = new QScrollArea(pane);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("scrollHolder"));
  auto* rows = new QVBoxLayout(holder);
  rows->setContentsMargins(margins);
  rows->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  rows->addLayout(centre);
  rows->addStretch(1);
  scroll->setWidget(holder);
  // White goes on the area, the viewport and the holder, and the holder fills its background, so
  // no default window colour shows around the content.
  QPalette palette = scroll->palette();
  palette.setColor(QPalette::Window, palette::white);
  scroll->setPalette(palette);
  scroll->viewport()->setPalette(palette);
  holder->setPalette(palette);
  holder->setAutoFillBackground(true);
  return scroll;
}

void fillWhite(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, palette::white);
  widget->setPalette(palette);
}

// Whites the screen and gives it a row with no margins or spacing, to which the caller adds the
// panes.
QHBoxLayout* makeScreenRow(QWidget* screen) {
  fillWhite(screen);
  auto* row = new QHBoxLayout(screen);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

QVBoxLayout* makeFormColumn(QWidget* content) {
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

// A fixed 20 pixel gap that starts hidden, so it takes no room until it is shown.
QWidget* makeBannerGap(QWidget* parent) {
  auto* gap = new QWidget(parent);
  gap->setFixedHeight(20);
  gap->hide();
  return gap;
}

// The row has no parent, so the caller must add it to a layout. Zero spacing keeps prompt and link
// together as one phrase, centred by the stretches.
QHBoxLayout* makeLinkRow(const QString& prompt, QPushButton* link, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(makeText(prompt, 14, 400, kBody, parent));
  row->addWidget(link);
  row->addStretch(1);
  return row;
}

}  // namespace vexo::account_ui
