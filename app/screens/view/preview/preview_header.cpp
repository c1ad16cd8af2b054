/*
 * Builds the file preview's header row and keeps its action buttons styled for the current width
 * mode. The constructor lays out the back button, the name over a kind line, and three actions
 * made through addAction, which stores each button's label, primary flag and glyph on the button
 * itself. styleAction reads those back, so setCompact can restyle every action in place without
 * rebuilding them. setBusy and setPage only toggle state on widgets the constructor made, and
 * pageText reports what setPage left shown.
 */
#include "view/preview/preview_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/elided_label.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// Side and height of the round buttons; the 20px border radius in their style sheets is half of
// it, which makes them circles.
constexpr int kRoundButton = 40;

}  // namespace

PreviewHeader::PreviewHeader(const QString& name, const Kind& kind, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("previewHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 14, 20, 14);
  row->setSpacing(14);

  back_ = new QPushButton(this);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setToolTip(QStringLiteral("Back"));
  back_->setIcon(icons::icon(Icon::arrowBack, palette::slate800, 20));
  back_->setIconSize(QSize(20, 20));
  back_->setFixedSize(kRoundButton, kRoundButton);
  back_->setCursor(Qt::PointingHandCursor);
  // The disabled colours matter because setBusy disables this button while the header is busy.
  back_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { background: @slate100; border: 1px solid @slate200; border-radius: 20px; }"
      " QPushButton:hover { background: @slate200; }"
      " QPushButton:disabled { background: @slate50; border-color: @slate100; }")));
  connect(back_, &QPushButton::clicked, this, &PreviewHeader::backRequested);
  row->addWidget(back_, 0, Qt::AlignVCenter);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  name_ = new ElidedLabel(name, 1, text_styles::panelTitle(), palette::slate900, this);
  name_->setObjectName(QStringLiteral("previewName"));
  titles->addWidget(name_);
  auto* kindLine = new QHBoxLayout;
  kindLine->setSpacing(6);
  auto* kindIcon = new IconView(kind.icon, 16, kind.color, this);
  kindIcon->setObjectName(QStringLiteral("kindIcon"));
  kindLine->addWidget(kindIcon, 0, Qt::AlignVCenter);
  // Plain text, so an extension is never read as rich text markup.
  auto* extension = new QLabel(kind.extension.toUpper(), this);
  extension->setObjectName(QStringLiteral("kindLabel"));
  extension->setTextFormat(Qt::PlainText);
  const QString small = palette::sheet(QStringLiteral("color: @slate500;"));
  extension->setFont(text_styles::detailStrong());
  extension->setStyleSheet(small);
  kindLine->addWidget(extension, 0, Qt::AlignVCenter);
  pageDot_ = new QLabel(QStringLiteral("•"), this);
  pageDot_->setFont(text_styles::detailStrong());
  pageDot_->setStyleSheet(small);
  kindLine->addWidget(pageDot_, 0, Qt::AlignVCenter);
  page_ = new QLabel(this);
  page_->setObjectName(QStringLiteral("pageIndicator"));
  page_->setFont(text_styles::detailStrong());
  page_->setStyleSheet(small);
  kindLine->addWidget(page_, 0, Qt::AlignVCenter);
  kindLine->addStretch(1);
  // Hidden until setPage is given a count above 0, so a header for a file without pages shows no
  // dot or page text.
  pageDot_->hide();
  page_->hide();
  titles->addLayout(kindLine);
  row->addLayout(titles, 1);

  actionRow_ = new QWidget(this);
  auto* actionsLayout = new QHBoxLayout(actionRow_);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  actionsLayout->setSpacing(10);
  // Added in this order, so actions() lists Download, Share, Open; only Open is primary.
  connect(addAction(QStringLiteral("Download"), Icon::download, false), &QPushButton::clicked, this,
          &PreviewHeader::downloadRequested);
  connect(addAction(QStringLiteral("Share"), Icon::share, false), &QPushButton::clicked, this,
          &PreviewHeader::shareRequested);
  connect(addAction(QStringLiteral("Open"), Icon::openInNew, true), &QPushButton::clicked, this,
          &PreviewHeader::openRequested);
  row->addWidget(actionRow_, 0, Qt::AlignVCenter);
}

// The label doubles as object name and accessible name; styleAction takes it back from the
// accessible name to set text or tooltip.
QPushButton* PreviewHeader::addAction(const QString& label, Icon icon, bool primary) {
  auto* button = new QPushButton(actionRow_);
  button->setObjectName(label);
  button->setAccessibleName(label);
  button->setCursor(Qt::PointingHandCursor);
  // Kept as dynamic properties so styleAction can rebuild icon and colours later from the button
  // alone.
  button->setProperty("primary", primary);
  button->setProperty("glyph", int(icon));
  button->setFont(text_styles::buttonLabel());
  actionRow_->layout()->addWidget(button);
  actions_.append(button);
  styleAction(button);
  return button;
}

void PreviewHeader::styleAction(QPushButton* button) {
  const QString label = button->accessibleName();
  const bool primary = button->property("primary").toBool();
  const Icon glyph = Icon(button->property("glyph").toInt());
  // A primary button has a dark ground, so its icon is drawn in the on-primary colour; others use
  // the primary colour on white.
  const QColor ink = primary ? palette::onPrimary : palette::primary;
  button->setIcon(icons::icon(glyph, ink, 18));
  button->setIconSize(QSize(18, 18));
  const QString colours =
      primary
          ? QStringLiteral("color: @white; background: @richBlack; border: none;")
          : QStringLiteral("color: @richBlack; background: @white; border: 1px solid @slate200;");
  const QColor hover = primary ? palette::richBlackHover : palette::slate50;
  // Compact drops the text and moves the label into the tooltip, so the button keeps its name on
  // hover.
  if (compact_) {
    button->setText(QString());
    button->setToolTip(label);
    button->setFixedSize(kRoundButton, kRoundButton);
    // %1 takes the colour rule; the @1 in the hover rule is left for palette::sheet, which is
    // given the hover colour.
    button->setStyleSheet(palette::sheet(
        QStringLiteral(
            "QPushButton { %1 border-radius: 20px; } QPushButton:hover { background: @1; }"
            " QPushButton:disabled { background: @slate100; color: @slate400; }")
            .arg(colours),
        {hover}));
  } else {
    button->setText(label);
    button->setToolTip(QString());
    // Undoes the fixed 40x40 that compact mode set, or the button could not widen to fit its text;
    // only the height stays fixed.
    button->setMinimumSize(0, 0);
    button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    button->setFixedHeight(kRoundButton);
    button->setStyleSheet(palette::sheet(
        QStringLiteral("QPushButton { %1 border-radius: 10px; padding: 0 16px; }"
                       " QPushButton:hover { background: @1; }"
                       " QPushButton:disabled { background: @slate100; color: @slate400; }")
            .arg(colours),
        {hover}));
  }
}

void PreviewHeader::setBusy(bool busy) {
  back_->setEnabled(!busy);
  for (QPushButton* button : actions_) button->setEnabled(!busy);
}

void PreviewHeader::setPage(int current, int count) {
  const bool shown = count > 0;
  // With count 0 the text is cleared as well as hidden, so nothing stale shows if it is shown
  // again.
  page_->setText(shown ? QStringLiteral("Page %1 of %2").arg(current).arg(count) : QString());
  page_->setVisible(shown);
  pageDot_->setVisible(shown);
}

QString PreviewHeader::pageText() const {
  // isVisibleTo ignores whether the header itself is shown, so this reports what setPage chose
  // even before the header appears; empty while hidden.
  return page_->isVisibleTo(this) ? page_->text() : QString();
}

void PreviewHeader::setCompact(bool compact) {
  // No restyle when the mode is unchanged, since each call resets the sheets of all actions.
  if (compact == compact_) return;
  compact_ = compact;
  for (QPushButton* button : actions_) styleAction(button);
}

void PreviewHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette::surface);
  // A one-pixel border line along the bottom edge separates the header from the content below.
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette::border);
}

}  // namespace vexo
