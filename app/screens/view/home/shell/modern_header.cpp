/*
 * Builds the main header row (title, task indicator, storage card, mode card and avatar) and fills
 * it from the drive store. The builders create the labels, bar, icon and switch that refresh
 * writes to, so refresh can run only after them. storageFigures turns the store's used and total
 * texts into the card's text, bar share and percent. The mode switch sends its toggles to the
 * store, and refresh sets the switch to the store's mode.
 */
#include "view/home/shell/modern_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "controller/drive_provider.h"
#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "controls/rounded_panel.h"
#include "utils/app_stores.h"
#include "view/home/offline/task_indicator.h"

namespace vexo {
namespace {

// Reads a trimmed number. Unparsable text, infinity and NaN all read as 0.
double readNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0.0;
}

// The avatar: a small rounded square with a person glyph; a click does nothing.
class ProfileAvatar : public QWidget {
 public:
  explicit ProfileAvatar(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("profileAvatar"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, palette::primary);
    // The 22-pixel glyph placed at 11 is centred in the 44-pixel square.
    icons::paint(p, QRectF(11, 11, 22, 22), Icon::personCached, palette::white);
  }
};

}  // namespace

StorageFigures storageFigures(const QString& usedText, const QString& totalText) {
  StorageFigures figures;
  // The text keeps both inputs as given, so "abc" and "50" show "abc/50 GB" even though they read
  // as 0 and 50.
  figures.text = usedText + QLatin1Char('/') + totalText + QStringLiteral(" GB");
  const double used = readNumber(usedText);
  const double total = readNumber(totalText);
  // For example, "12.5" of "50" gives 0.25 and 25%, while "60" of "50" is clamped to 1 and 100%. A
  // total of "0", or one that is no number, gives 0 and so never divides by zero.
  figures.share = total > 0 ? qBound(0.0, used / total, 1.0) : 0.0;
  figures.percent = int(std::round(figures.share * 100));
  return figures;
}

ModernHeader::ModernHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ModernHeader"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 0, 16, 0);
  row->setSpacing(12);
  auto* title = home_widgets::label(QStringLiteral("Vexo Console"), text_styles::headline(),
                                    palette::richBlack, this);
  title->setObjectName(QStringLiteral("headerTitle"));
  row->addWidget(title);
  row->addStretch(1);
  taskIndicator_ = new TaskIndicator(this);
  // Matches the 44-pixel height of the storage and mode cards.
  taskIndicator_->setFixedHeight(44);
  row->addWidget(taskIndicator_);
  row->addWidget(_buildStorageCard());
  row->addWidget(_buildModeCard());
  row->addWidget(_buildProfileAvatar());
  // Must run last, because it writes to the widgets the builders create.
  refresh();
}

QWidget* ModernHeader::_buildStorageCard() {
  auto* card = new RoundedPanel(14, palette::slate50, palette::borderLight, this);
  card->setObjectName(QStringLiteral("storageCard"));
  card->setFixedHeight(44);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(8);
  row->addWidget(new IconView(Icon::cloud, 20, palette::blue500, card));
  row->addWidget(home_widgets::label(QStringLiteral("Storage:"), text_styles::smallLabel(),
                                     palette::textSecondary, card));
  storageText_ =
      home_widgets::label(QString(), text_styles::smallEmphasis(), palette::textStrong, card);
  storageText_->setObjectName(QStringLiteral("storageText"));
  row->addWidget(storageText_);
  storageBar_ = new StorageBar(card);
  row->addWidget(storageBar_);
  storagePercent_ =
      home_widgets::label(QString(), text_styles::detailStrong(), palette::textSecondary, card);
  storagePercent_->setObjectName(QStringLiteral("storagePercent"));
  row->addWidget(storagePercent_);
  return card;
}

QWidget* ModernHeader::_buildModeCard() {
  auto* card = new RoundedPanel(14, palette::slate50, palette::borderLight, this);
  card->setObjectName(QStringLiteral("modeCard"));
  card->setFixedHeight(44);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 0, 10, 0);
  row->setSpacing(8);
  modeIcon_ = new IconView(Icon::wifi, 20, palette::online, card);
  row->addWidget(modeIcon_);
  modeText_ =
      home_widgets::label(QStringLiteral("Online"), text_styles::emphasis(), palette::online, card);
  modeText_->setObjectName(QStringLiteral("modeText"));
  // Reserving the width of "Offline" keeps the card from changing width when the text switches
  // from "Online".
  modeText_->setMinimumWidth(
      QFontMetrics(modeText_->font()).horizontalAdvance(QStringLiteral("Offline")));
  row->addWidget(modeText_);
  switch_ = new ToggleSwitch(palette::offline, card);
  switch_->setObjectName(QStringLiteral("modeSwitch"));
  row->addWidget(switch_);
  // The lambda captures nothing and looks the store up again on each toggle.
  connect(switch_, &QAbstractButton::toggled, this, [](bool offline) {
    // Not waited for: the store notifies when it has switched.
    AppStores::instance().get<DriveProvider>().changeSwitch(offline);
  });
  return card;
}

QWidget* ModernHeader::_buildProfileAvatar() { return new ProfileAvatar(this); }

void ModernHeader::refresh() {
  DriveProvider& drive = AppStores::instance().get<DriveProvider>();
  // Each call reads the store's texts afresh, and the percent label gets a % sign appended.
  const StorageFigures figures = storageFigures(drive.usedStorageText(), drive.totalStorageText());
  storageText_->setText(figures.text);
  storageBar_->setShare(figures.share);
  storagePercent_->setText(QString::number(figures.percent) + QLatin1Char('%'));
  const bool offline = drive.isOffline();
  const QColor color = offline ? palette::offline : palette::online;
  modeIcon_->setIcon(offline ? Icon::wifiOff : Icon::wifi);
  modeIcon_->setColor(color);
  modeText_->setText(offline ? QStringLiteral("Offline") : QStringLiteral("Online"));
  // The label's text colour is set through its palette's WindowText role, so it follows the mode
  // on each refresh.
  QPalette palette = modeText_->palette();
  palette.setColor(QPalette::WindowText, color);
  modeText_->setPalette(palette);
  // Brings the switch into line with the store's current mode.
  switch_->setOn(offline);
}

void ModernHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Paints the header's white box behind the row, with a 20-pixel corner radius and a light
  // border.
  paintRoundedBox(p, rect(), 20, palette::white, palette::borderLight);
}

}  // namespace vexo
