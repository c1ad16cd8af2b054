/*
 * Lays out the sync centre: a sidebar with one item per sync method, beside a column holding a
 * header, a compact tab selector and the SyncTabView. Two headers are built, a wide one and a
 * compact one. applyWidth() shows either the sidebar with the wide header, or the compact header
 * with the tab buttons, depending on whether the screen is at least kWideFrom wide, and it checks
 * again on every resize. Sidebar items and tab buttons call animateTo(), which moves the tab view
 * and then calls rebuild(). rebuild() is the one place that copies the current tab's texts, icon
 * and "current" styling onto both sets of widgets.
 */
#include "view/sync/desktop_sync_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "controller/page_state.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/sync/sync_tab_view.h"

namespace vexo {

namespace {

// Holds the texts and icons of one sync method. rebuild() picks an entry by the tab view's index.
struct TabText {
  Icon icon;
  const char* title;
  const char* method;    // the sidebar item's subtitle
  const char* subtitle;  // the header's subtitle
  Icon largeIcon;
};

// rebuild() indexes this array with currentIndex() without a check, and the builders loop over
// exactly 2 entries, so the tab view's index must be 0 or 1 in this order.
const TabText kTabs[2] = {
    {Icon::cloud, "Cloud Sync", "Firebase Storage", "Sync files from Firebase cloud storage",
     Icon::cloudSyncCached},
    {Icon::wifi, "WiFi Sync", "Local Network", "Transfer files directly over local network",
     Icon::wifiTethering},
};

QLabel* label(const QString& text, const QFont& font, const QString& colourSheet, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setStyleSheet(palette::sheet(colourSheet));
  // Labels let mouse events through, so a click on an item's text reaches the sidebar button
  // beneath it.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// Qt style sheets do not re-evaluate property selectors such as [current="true"] by themselves
// when a dynamic property changes. Unpolishing and polishing make the style apply them again.
void restyle(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

DesktopSyncScreen::DesktopSyncScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopSyncScreen"));
  // WA_StyledBackground lets the style sheet's background paint on this plain QWidget subclass.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      palette::sheet(QStringLiteral("QWidget#DesktopSyncScreen { background: @slate50; }")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = _buildSidebar();
  row->addWidget(sidebar_);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Both headers always stay in the layout. applyWidth() hides one of them, so crossing kWideFrom
  // only toggles visibility and never rebuilds widgets.
  wideHeader_ = _buildHeader(false);
  column->addWidget(wideHeader_);
  compactHeader_ = _buildHeader(true);
  column->addWidget(compactHeader_);
  compactTabs_ = _buildCompactTabSelector();
  column->addWidget(compactTabs_);
  tabView_ = new SyncTabView(this);
  column->addWidget(tabView_, 1);
  row->addLayout(column, 1);
  // width() here is the size before the screen is shown, so the first resizeEvent sets the actual
  // mode.
  applyWidth();
  // The header labels are created empty, and this first rebuild() gives them the current tab's
  // texts.
  rebuild();
}

int DesktopSyncScreen::currentIndex() const { return tabView_->index(); }

void DesktopSyncScreen::animateTo(int index) {
  // The tab view is moved first because rebuild() reads the index back through currentIndex().
  tabView_->setIndex(index);
  rebuild();
}

void DesktopSyncScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

void DesktopSyncScreen::applyWidth() {
  // At exactly kWideFrom pixels the wide layout is used.
  wide_ = width() >= kWideFrom;
  sidebar_->setVisible(wide_);
  wideHeader_->setVisible(wide_);
  compactHeader_->setVisible(!wide_);
  compactTabs_->setVisible(!wide_);
}

// ---- Sidebar ---------------------------------------------------------------------

QWidget* DesktopSyncScreen::_buildSidebar() {
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("syncSidebar"));
  box->setFixedWidth(280);
  box->setStyleSheet(
      palette::sheet(QStringLiteral("QFrame#syncSidebar { background: @white; border: none; "
                                    "border-right: 1px solid @slate200; }")));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 28, 20, 24);
  column->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* tile = new QFrame(box);
  tile->setObjectName(QStringLiteral("sidebarTile"));
  tile->setFixedSize(40, 40);
  tile->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#sidebarTile { background: @richBlack; border-radius: 10px; }")));
  auto* tileRow = new QHBoxLayout(tile);
  tileRow->setContentsMargins(9, 9, 9, 9);
  tileRow->addWidget(new IconView(Icon::sync, 22, palette::white, tile));
  heading->addWidget(tile);
  QLabel* title = label(QStringLiteral("Sync Center"), text_styles::dialogTitle(),
                        QStringLiteral("color: @slate900;"), box);
  title->setObjectName(QStringLiteral("sidebarTitle"));
  heading->addWidget(title, 1);
  column->addLayout(heading);
  column->addSpacing(24);
  QLabel* caption = label(QStringLiteral("SYNC METHODS"), text_styles::kicker(),
                          QStringLiteral("color: @slate400;"), box);
  caption->setContentsMargins(4, 0, 0, 4);
  column->addWidget(caption);
  // Each item appends itself to sidebarItems_, so entry i there belongs to tab i, the index
  // rebuild() compares against.
  for (int i = 0; i < 2; ++i) column->addWidget(_buildSidebarItem(i));
  column->addStretch(1);
  auto* info = new QFrame(box);
  info->setObjectName(QStringLiteral("sidebarInfo"));
  info->setStyleSheet(palette::sheet(QStringLiteral(
      "QFrame#sidebarInfo { background: @tealMist; border: 1px solid @tealWashBorder;"
      " border-radius: 12px; }")));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(14, 14, 14, 14);
  infoRow->setSpacing(10);
  infoRow->addWidget(new IconView(Icon::info, 20, palette::richBlack, info), 0, Qt::AlignTop);
  QLabel* infoText = label(QStringLiteral("Select sync method based on your mobile storage mode"),
                           text_styles::detailMedium(), QStringLiteral("color: @slate700;"), info);
  infoText->setObjectName(QStringLiteral("sidebarInfoText"));
  infoText->setWordWrap(true);
  infoRow->addWidget(infoText, 1);
  column->addWidget(info);
  return box;
}

QWidget* DesktopSyncScreen::_buildSidebarItem(int index) {
  const TabText& tab = kTabs[index];
  // The item has no parent until the sidebar's layout adopts it.
  auto* item = new QPushButton;
  item->setObjectName(QStringLiteral("sidebarItem%1").arg(index));
  item->setCursor(Qt::PointingHandCursor);
  item->setFixedHeight(68);
  // The [current="true"] rule matches the dynamic property that rebuild() sets on the item.
  item->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { background: transparent; border: 1px solid transparent; border-radius: 12px; }"
      " QPushButton:hover { background: @slate50; }"
      " QPushButton[current=\"true\"] { background: @tealMist; border: 1px solid @richBlack; }")));
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  auto* tile = new QFrame(item);
  tile->setObjectName(QStringLiteral("itemTile"));
  tile->setFixedSize(40, 40);
  // The tile lets clicks through to the item button beneath it.
  tile->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* tileRow = new QHBoxLayout(tile);
  tileRow->setContentsMargins(10, 10, 10, 10);
  auto* icon = new IconView(tab.icon, 20, palette::richBlack, tile);
  icon->setObjectName(QStringLiteral("itemIcon"));
  tileRow->addWidget(icon);
  row->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* title = label(QString::fromLatin1(tab.title), text_styles::emphasis(),
                        QStringLiteral("color: @slate900;"), item);
  title->setObjectName(QStringLiteral("itemTitle"));
  texts->addWidget(title);
  texts->addWidget(label(QString::fromLatin1(tab.method), text_styles::detail(),
                         QStringLiteral("color: @slate500;"), item));
  row->addLayout(texts, 1);
  auto* chevron = new IconView(Icon::chevronRight, 18, palette::richBlack, item);
  chevron->setObjectName(QStringLiteral("itemChevron"));
  row->addWidget(chevron);
  // The index is captured by value, so each item switches to its own tab.
  connect(item, &QPushButton::clicked, this, [this, index] { animateTo(index); });
  sidebarItems_.append(item);
  return item;
}

// ---- Header and compact tab buttons ---------------------------------------------------

QWidget* DesktopSyncScreen::_buildHeader(bool compact) {
  auto* box = new QFrame(this);
  box->setObjectName(compact ? QStringLiteral("compactHeader") : QStringLiteral("syncHeader"));
  // The selector uses the frame's object name, so each header's border and background apply only
  // to its own frame and not to its child widgets.
  box->setStyleSheet(palette::sheet(QStringLiteral("QFrame#%1 { background: @white; border: none;"
                                                   " border-bottom: 1px solid @slate200; }"))
                         .arg(box->objectName()));
  auto* row = new QHBoxLayout(box);
  // A compact header uses margins of 16 and 14 with spacing 12; a wide one uses 28 and 22 with
  // spacing 16.
  row->setContentsMargins(compact ? 16 : 28, compact ? 14 : 22, compact ? 16 : 28,
                          compact ? 14 : 22);
  row->setSpacing(compact ? 12 : 16);
  auto* back = new QPushButton(box);
  back->setObjectName(QStringLiteral("backButton"));
  back->setCursor(Qt::PointingHandCursor);
  back->setFixedSize(40, 40);
  back->setIcon(icons::icon(Icon::arrowBack, palette::richBlack, 22));
  back->setIconSize(QSize(22, 22));
  back->setToolTip(QStringLiteral("Back"));
  back->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { background: @slate100; border: none; border-radius: 10px; }"
                     " QPushButton:hover { background: @slate200; }")));
  connect(back, &QPushButton::clicked, this, [] {
    // Back goes to PageState's previous page number rather than popping a navigator route.
    PageState& pages = PageState::shared();
    pages.setPage(pages.previousNumber());
  });
  row->addWidget(back, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  // The title and subtitle of both headers are appended to titles_ and subtitles_, so rebuild()
  // writes the same texts into the shown and the hidden header.
  QLabel* title = label(QString(), compact ? text_styles::dialogTitle() : text_styles::heroTitle(),
                        QStringLiteral("color: @slate900;"), box);
  title->setObjectName(QStringLiteral("headerTitle"));
  texts->addWidget(title);
  QLabel* subtitle =
      label(QString(), compact ? text_styles::caption().font() : text_styles::body().font(),
            QStringLiteral("color: @slate500;"), box);
  subtitle->setObjectName(QStringLiteral("headerSubtitle"));
  subtitle->setWordWrap(true);
  // Two lines wide, four compact.
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * (compact ? 4 : 2) + 2);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  titles_.append(title);
  subtitles_.append(subtitle);
  // Only the wide header gets the icon tile. headerIcon_ starts with the first tab's large icon,
  // and rebuild() replaces it with the current tab's icon.
  if (!compact) {
    auto* tile = new QFrame(box);
    tile->setObjectName(QStringLiteral("headerTile"));
    tile->setFixedSize(56, 56);
    tile->setStyleSheet(palette::sheet(QStringLiteral(
        "QFrame#headerTile { background: @tealMist; border-radius: 14px; border: none; }")));
    auto* tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(12, 12, 12, 12);
    headerIcon_ = new IconView(kTabs[0].largeIcon, 32, palette::richBlack, tile);
    headerIcon_->setObjectName(QStringLiteral("headerIcon"));
    tileRow->addWidget(headerIcon_);
    row->addWidget(tile);
  }
  return box;
}

QWidget* DesktopSyncScreen::_buildCompactTabSelector() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("compactTabs"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 12, 16, 4);
  row->setSpacing(12);
  // Both buttons get stretch 1, so they share the row's width equally.
  for (int i = 0; i < 2; ++i) row->addWidget(_buildCompactTabButton(i), 1);
  return box;
}

QPushButton* DesktopSyncScreen::_buildCompactTabButton(int index) {
  auto* button = new QPushButton(QString::fromLatin1(kTabs[index].title));
  button->setObjectName(QStringLiteral("tabButton%1").arg(index));
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(44);
  // The button's icon itself is set in rebuild(), because its colour depends on whether the button
  // is current.
  button->setIconSize(QSize(20, 20));
  button->setFont(text_styles::buttonLabel());
  button->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @richBlack; background: @white; border: 1px solid @slate300;"
      " border-radius: 12px; } QPushButton:hover { background: @slate50; }"
      " QPushButton[current=\"true\"] { color: @white; background: @richBlack;"
      " border: 1px solid @richBlack; }")));
  connect(button, &QPushButton::clicked, this, [this, index] { animateTo(index); });
  tabButtons_.append(button);
  return button;
}

// Everything that follows the current tab.
void DesktopSyncScreen::rebuild() {
  // Each call restyles both the sidebar items and the tab buttons, including those hidden by
  // applyWidth(), so switching width shows the right tab at once.
  const int index = currentIndex();
  const TabText& tab = kTabs[index];
  for (QLabel* title : titles_) title->setText(QString::fromLatin1(tab.title));
  for (QLabel* subtitle : subtitles_) subtitle->setText(QString::fromLatin1(tab.subtitle));
  if (headerIcon_) headerIcon_->setIcon(tab.largeIcon);
  for (int i = 0; i < sidebarItems_.size(); ++i) {
    QWidget* item = sidebarItems_.at(i);
    const bool current = i == index;
    // The property is set before restyle(), so the style sheet's [current="true"] rule sees the
    // new value.
    item->setProperty("current", current);
    restyle(item);
    // Child parts are found by the object names given in _buildSidebarItem. A part whose name does
    // not match is simply left unstyled.
    if (auto* chevron = item->findChild<QWidget*>(QStringLiteral("itemChevron")))
      chevron->setVisible(current);
    // The tile gets a whole new sheet on each call, switching between the dark fill of the current
    // item and the light fill of the others.
    if (auto* tile = item->findChild<QFrame*>(QStringLiteral("itemTile")))
      tile->setStyleSheet(palette::sheet(
          current
              ? QStringLiteral("QFrame#itemTile { background: @richBlack; border-radius: 10px; }")
              : QStringLiteral("QFrame#itemTile { background: @slate100; border-radius: 10px; }")));
    if (auto* icon = item->findChild<IconView*>(QStringLiteral("itemIcon")))
      icon->setColor(current ? palette::white : palette::slate600);
  }
  for (int i = 0; i < tabButtons_.size(); ++i) {
    QPushButton* button = tabButtons_.at(i);
    const bool current = i == index;
    button->setProperty("current", current);
    // A new icon is made for each state: white on the dark current button, dark on the white
    // others.
    button->setIcon(icons::icon(kTabs[i].icon, current ? palette::white : palette::richBlack, 20));
    restyle(button);
  }
}

}  // namespace vexo
