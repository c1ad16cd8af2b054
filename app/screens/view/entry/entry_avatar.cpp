/*
 * Draws the form's round avatar and keeps it in step with the shared AvatarCache. setUrl stores
 * the address and the name, then repaints. shownKind picks what the circle shows from the URL, and
 * paintEvent draws that choice clipped to the circle, dimmed while the spinner shows. The cache's
 * arrived signal repaints only when the arrived URL is the current one, so a picture for a former
 * URL triggers nothing. setBusy shows or hides the spinner and keeps the badge above it.
 */
#include "view/entry/entry_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/record_card_painter.h"
#include "controls/spinner.h"
#include "services/api/avatar_cache.h"
#include "utils/assets.h"
#include "utils/record_rules.h"

namespace vexo {

namespace {

// The widget's side and the circle's diameter in pixels; the badge and spinner positions are
// worked out from it.
constexpr int kSide = 100;

bool isWebAddress(const QString& url) {
  const QString scheme = QUrl(url).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Loaded once on first use and kept for the program's life. If the file can't be loaded it is a
// null pixmap, which paintEvent checks for.
const QPixmap& userAsset() {
  static const QPixmap asset(assets::path(QStringLiteral("asstes/icons/user.png")));
  return asset;
}

}  // namespace

EntryAvatar::EntryAvatar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("entryAvatar"));
  setFixedSize(kSide, kSide);
  badge_ = new QToolButton(this);
  badge_->setObjectName(QStringLiteral("avatarEditBadge"));
  badge_->setCursor(Qt::PointingHandCursor);
  badge_->setIcon(icons::icon(Icon::edit, palette::white, 16));
  badge_->setIconSize(QSize(16, 16));
  badge_->setFixedSize(30, 30);
  badge_->setToolTip(QStringLiteral("Change picture"));
  badge_->setStyleSheet(palette::sheet(QStringLiteral(
      "QToolButton { background: @black; border: 2px solid @white; border-radius: 15px; }")));
  // A 30 by 30 badge at (70, 70), so its lower right corner meets the widget's corner.
  badge_->move(kSide - 30, kSide - 30);
  connect(badge_, &QToolButton::clicked, this, &EntryAvatar::editRequested);
  spinner_ = new Spinner(36, palette::white, 3.0, this);
  // (100 − 36) / 2 = 32 on both axes centres the 36-pixel spinner.
  spinner_->move((kSide - 36) / 2, (kSide - 36) / 2);
  spinner_->hide();
  connect(AvatarCache::shared(), &AvatarCache::arrived, this, [this](const QString& url) {
    if (url == url_) update();
  });
}

void EntryAvatar::setUrl(const QString& url, const QString& name) {
  url_ = url;
  name_ = name;
  update();
}

void EntryAvatar::setBusy(bool busy) {
  spinner_->setVisible(busy);
  // Raising the spinner and then the badge leaves the badge on top of the spinner.
  spinner_->raise();
  badge_->raise();
  update();
}

bool EntryAvatar::isBusy() const { return spinner_->isVisible(); }

// Order matters. An empty URL gives the asset. A non-web or avatar-service address gives initials
// without asking the cache. Only a remaining web address asks the cache, where a null picture
// means "loading".
QString EntryAvatar::shownKind() const {
  if (url_.isEmpty()) return QStringLiteral("asset");
  if (!isWebAddress(url_) || record_rules::isAvatarServiceUrl(url_))
    return QStringLiteral("initials");
  return AvatarCache::shared()->picture(url_).isNull() ? QStringLiteral("loading")
                                                       : QStringLiteral("picture");
}

void EntryAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF circle(0, 0, kSide, kSide);
  QPainterPath clip;
  clip.addEllipse(circle);
  p.fillPath(clip, palette::gray100);
  // The clip is saved and restored so it covers only the circle's contents and the busy dim.
  p.save();
  p.setClipPath(clip);
  const QString kind = shownKind();
  if (kind == QLatin1String("asset")) {
    if (!userAsset().isNull())
      p.drawPixmap(circle.toRect(), userAsset());
    else
      icons::paint(p, circle.adjusted(22, 22, -22, -22), Icon::person, palette::gray400);
  } else if (kind == QLatin1String("picture")) {
    const QPixmap picture = AvatarCache::shared()->picture(url_);
    // Expanding keeps the aspect ratio and covers the whole square. For example, a 200 by 100
    // picture stays 200 by 100, is drawn at x = −50, and the clip crops its sides.
    const QPixmap scaled =
        picture.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap(QPointF((kSide - scaled.width()) / 2.0, (kSide - scaled.height()) / 2.0), scaled);
  } else {
    // The initials (also while a picture is on its way, or when it fails).
    p.fillPath(clip, palette::tealWash);
    p.setPen(palette::richBlack);
    p.setFont(text_styles::avatarInitials());
    p.drawText(circle, Qt::AlignCenter, record_rules::initials(name_));
  }
  // The dim goes over whichever kind is shown, but only while busy.
  if (spinner_->isVisible()) p.fillPath(clip, palette::withAlpha(palette::black, 0.35));
  p.restore();
}

}  // namespace vexo
