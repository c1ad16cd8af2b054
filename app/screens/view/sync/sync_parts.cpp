/*
 * Factory functions for the widgets both sync tabs share. Each builds and styles a new widget
 * through palette::sheet and returns it; most have no parent until the caller puts them in a
 * layout. tabColumn fills a tab with a scroll area and hands back the content column, which the
 * caller extends after the banner. The anonymous label helper makes every text label here: plain
 * text on a transparent background in a given font and colour.
 */
#include "view/sync/sync_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::sync_parts {

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text shows titles, descriptions and times containing < or & literally instead of reading
  // them as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  // The colour fills the @1 slot of the style sheet, which sets it as the text colour.
  l->setStyleSheet(palette::sheet(QStringLiteral("color: @1; background: transparent;"), {color}));
  return l;
}

}  // namespace

QWidget* banner(Icon icon, const QString& title, const QString& description) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("syncBanner"));
  box->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#syncBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                     " stop:0 @richBlack, stop:1 @richBlack1); border-radius: 16px; }")));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(20);
  auto* tile = new QFrame(box);
  tile->setObjectName(QStringLiteral("bannerTile"));
  tile->setFixedSize(56, 56);
  tile->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#bannerTile { background: @whiteGlass; border-radius: 14px; }")));
  auto* tileLayout = new QHBoxLayout(tile);
  tileLayout->setContentsMargins(14, 14, 14, 14);
  tileLayout->addWidget(new IconView(icon, 28, palette::white, tile));
  // Top alignment keeps the tile level with the title when a wrapped description makes the row
  // taller.
  row->addWidget(tile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  QLabel* heading = label(title, text_styles::dialogTitle(), palette::white, box);
  heading->setObjectName(QStringLiteral("bannerTitle"));
  texts->addWidget(heading);
  QLabel* body = label(description, text_styles::body().font(), palette::whiteDim, box);
  body->setObjectName(QStringLiteral("bannerText"));
  // Wrapping lets a long description grow the banner's height, not its width.
  body->setWordWrap(true);
  texts->addWidget(body);
  row->addLayout(texts, 1);
  return box;
}

QVBoxLayout* tabColumn(QWidget* tab, const QString& contentName, QWidget* banner) {
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tab);
  // A resizable widget follows the viewport's width, so the column wraps to the tab and scrolls
  // only vertically once it is taller.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* content = new QWidget;
  content->setObjectName(contentName);
  // The selector names this widget's object name, so the light background stays on the content and
  // does not pass to its children.
  content->setStyleSheet(
      palette::sheet(QStringLiteral("QWidget#%1 { background: @slate50; }").arg(contentName)));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(32, 28, 32, 32);
  column->setSpacing(12);
  column->addWidget(banner);
  // With the column's spacing of 12 on both sides of this 16 px spacer, the first row the caller
  // adds sits 40 px below the banner.
  column->addSpacing(16);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // The column's parent widget is content; callers append rows below the banner and the spacer.
  return column;
}

QWidget* sectionTitle(Icon icon, const QString& title) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("sectionTitle"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new IconView(icon, 20, palette::richBlack, box));
  QLabel* text = label(title, text_styles::heading(), palette::textTitle, box);
  text->setObjectName(QStringLiteral("sectionTitleText"));
  row->addWidget(text);
  // The stretch keeps the icon and title at the left edge.
  row->addStretch(1);
  return box;
}

QFrame* card(const QString& objectName) {
  auto* box = new QFrame;
  box->setObjectName(objectName);
  // The object-name selector puts the border and background on this frame only, not on frames the
  // caller places inside it.
  box->setStyleSheet(
      palette::sheet(QStringLiteral("QFrame#%1 { background: @white; border: 1px solid @slate200;"
                                    " border-radius: 14px; }")
                         .arg(objectName)));
  return box;
}

QWidget* lastSyncLine(const QString& time) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("lastSyncLine"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(6);
  // Stretches on both sides centre the icon and text in the row.
  row->addStretch(1);
  row->addWidget(new IconView(Icon::history, 16, palette::textMuted, box));
  QLabel* text = label(QStringLiteral("Last sync: ") + time, text_styles::caption().font(),
                       palette::textMuted, box);
  text->setObjectName(QStringLiteral("lastSyncText"));
  row->addWidget(text);
  row->addStretch(1);
  return box;
}

QString lastSyncStamp(const QDateTime& when) {
  // Converts to local time first, then writes year-month-day and a 24-hour hour and minutes,
  // without seconds.
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QPushButton* chip(Icon icon, const QString& text, bool monospace, const QString& objectName) {
  auto* button = new QPushButton(text);
  button->setObjectName(objectName);
  button->setCursor(Qt::PointingHandCursor);
  // The icon is always richBlack at 16 px; no style sheet is set here, so the chip takes whatever
  // style surrounds it.
  button->setIcon(icons::icon(icon, palette::richBlack, 16));
  button->setIconSize(QSize(16, 16));
  button->setFixedHeight(34);
  // The monospaced font is derived from smallLabel, so both kinds of chip start from the same
  // label font.
  button->setFont(monospace ? text_styles::monospaced(text_styles::smallLabel())
                            : text_styles::smallLabel());
  return button;
}

QPushButton* textButton(const QString& text, const QColor& color, const QString& objectName) {
  auto* button = new QPushButton(text);
  button->setObjectName(objectName);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::smallButtonLabel());
  // The @1 slot takes the caller's colour for the text; hover adds a light background and disabled
  // buttons turn grey.
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @1; background: transparent; border: none;"
                     " padding: 6px 10px; border-radius: 8px; }"
                     " QPushButton:hover { background: @slate100; }"
                     " QPushButton:disabled { color: @gray350; }"),
      {color}));
  return button;
}

}  // namespace vexo::sync_parts
