/*
 * Maps a file extension to an icon, a colour and a size line, and draws the compact file card's
 * tile from them. The card builds on CompactGridCard with delete, edit and download parts.
 * setFields decides whether the thumbnail must be looked up again. _loadThumbnail asks
 * FileThumbnails and, while an image is pending, waits on its ready signal and loops a shimmer
 * that repaints only the tile. paintTile then shows the shimmer, the picture, or the kind's icon
 * on a pale ground of its colour.
 */
#include "view/browser/compact_file_grid_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "controls/look/palette.h"
#include "utils/file_kinds.h"
#include "view/browser/card_painting.h"
#include "view/browser/file_thumbnails.h"

namespace vexo {

// ---- The kinds --------------------------------------------------------------------------

namespace file_card {
namespace {

struct Kind {
  QStringList extensions;
  Icon icon;
  const QColor* color;
};

// Tested in this order; anything else is the generic file.
const QList<Kind>& kinds() {
  // The table is built on the first call. Matching is exact and case sensitive, so an extension
  // must arrive with its dot and in these lowercase forms, or it falls to the generic file.
  static const QList<Kind> table = {
      {{QStringLiteral(".pdf")}, Icon::pdf, &palette::red500},
      {{QStringLiteral(".doc"), QStringLiteral(".docx")}, Icon::document, &palette::blue500},
      {{QStringLiteral(".xls"), QStringLiteral(".xlsx")}, Icon::tableThin, &palette::emerald500},
      {{QStringLiteral(".ppt"), QStringLiteral(".pptx")}, Icon::slides, &palette::amber500},
      {{QStringLiteral(".zip"), QStringLiteral(".rar")}, Icon::archive, &palette::violet500},
      {{QStringLiteral(".mp3"), QStringLiteral(".wav")}, Icon::audio, &palette::pink500},
      {{QStringLiteral(".mp4"), QStringLiteral(".avi"), QStringLiteral(".mov")},
       Icon::video,
       &palette::cyan500},
      {{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
        QStringLiteral(".gif")},
       Icon::image,
       &palette::indigo500},
  };
  return table;
}

const Kind* kindOf(const QString& extension) {
  for (const Kind& kind : kinds())
    if (kind.extensions.contains(extension)) return &kind;
  return nullptr;
}

}  // namespace

// The image list is kept apart from the kind table: .webp and .bmp are looked up as thumbnails,
// but when no picture shows they get the generic file icon and slate colour, since the table has
// no entry for them.
bool isImageFile(const QString& extension) {
  static const QStringList images = {QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                     QStringLiteral(".png"),  QStringLiteral(".gif"),
                                     QStringLiteral(".webp"), QStringLiteral(".bmp")};
  return images.contains(extension);
}

Icon fileIcon(const QString& extension) {
  const Kind* kind = kindOf(extension);
  return kind ? kind->icon : Icon::file;
}

QColor fileColor(const QString& extension) {
  const Kind* kind = kindOf(extension);
  return kind ? *kind->color : palette::slate500;
}

QString fileSize(std::optional<qint64> bytes) {
  // An absent size counts as 0 B. Below 1024 the count is whole, below 1048576 it is KB with one
  // decimal, and above that MB with two: 1536 gives "1.5 KB" and 5242880 gives "5.00 MB". There is
  // no larger unit, so 3 GiB shows as "3072.00 MB".
  const qint64 n = bytes.value_or(0);
  if (n < 1024) return QStringLiteral("%1 B").arg(n);
  if (n < 1048576) return QString::number(double(n) / 1024.0, 'f', 1) + QStringLiteral(" KB");
  return QString::number(double(n) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

}  // namespace file_card

// ---- The card ---------------------------------------------------------------------------

namespace {
// The side of the square tile, set kInset from the card's top and left edges; the shimmer's
// partial repaint uses the same square.
constexpr qreal kTile = 32;
}

CompactFileGridCard::CompactFileGridCard(QWidget* parent)
    : CompactGridCard({{kDeletePart, Icon::deleteBin, palette::red500},
                       {kEditPart, Icon::edit, palette::blue500},
                       {kDownloadPart, Icon::download, palette::green600}},
                      kEditPart, kDeletePart, 52, parent),
      shimmer_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("CompactFileGridCard"));
  shimmer_->setStartValue(0.0);
  shimmer_->setEndValue(1.0);
  shimmer_->setDuration(1000);
  shimmer_->setLoopCount(-1);
  // The shimmer loops endlessly at one second a cycle, and each step repaints only the tile's
  // square, not the whole card.
  connect(shimmer_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shimmerPhase_ = value.toReal();
    update(QRect(int(card_painting::kInset), int(card_painting::kInset), int(kTile), int(kTile)));
  });
}

void CompactFileGridCard::setFields(Fields fields) {
  // Two empty items do not count as the same, so a card with no item looks up again on every call.
  // The thumbnail is reloaded only when the item or the thumbnails source changes, so rebinding
  // the same item keeps its picture and any pending wait.
  const bool sameItem = fields_.item && fields.item && fields_.item == fields.item;
  const bool sameThumbnails = fields_.thumbnails == fields.thumbnails;
  fields_ = std::move(fields);
  showSelection(sameItem, fields_.isSelected);
  if (!sameItem || !sameThumbnails) _loadThumbnail();
  update();
}

void CompactFileGridCard::_loadThumbnail() {
  // Any earlier wait on ready is dropped first, so a card rebound to another item never reacts to
  // the old item's thumbnail. Every shown state is reset before the new lookup.
  disconnect(waiting_);
  extension_ = fields_.item ? file_kinds::extensionOf(fields_.item->name) : QString();
  isLoadingThumbnail_ = false;
  thumbnailPath_.reset();
  picture_ = QImage();
  if (fields_.item && fields_.thumbnails && file_card::isImageFile(extension_)) {
    const QString drivePath = fields_.item->path;
    const FileThumbnails::Lookup found = fields_.thumbnails->lookup(drivePath);
    if (found.pending) {
      isLoadingThumbnail_ = true;
      // The lambda captures the path by value and reruns the whole load when that path arrives.
      // The rerun disconnects this wait and then finds the image, or finds nothing and falls back
      // to the kind's icon.
      waiting_ = connect(fields_.thumbnails, &FileThumbnails::ready, this,
                         [this, drivePath](const QString& ready) {
                           if (ready == drivePath) _loadThumbnail();
                         });
    } else if (!found.path.isEmpty()) {
      thumbnailPath_ = found.path;
      picture_ = found.image;
    }
  }
  if (isLoadingThumbnail_)
    shimmer_->start();
  else
    shimmer_->stop();
  update();
}

bool CompactFileGridCard::showsPicture() const {
  // A picture shows only when a path was recorded and the image is not null, so a found path whose
  // image is null still falls back to the icon.
  return !isLoadingThumbnail_ && thumbnailPath_ && !picture_.isNull();
}

QString CompactFileGridCard::sizeText() const {
  return fields_.item ? file_card::fileSize(fields_.item->size) : QString();
}

QString CompactFileGridCard::fullName() const {
  return fields_.item ? fields_.item->name : QString();
}

std::function<void()> CompactFileGridCard::otherAction(int part) const {
  // Only the download part has an action of its own here; any other part gets an empty function.
  return part == kDownloadPart ? fields_.onDownload : std::function<void()>();
}

void CompactFileGridCard::paintTile(QPainter& p) {
  const QRectF tile(card_painting::kInset, card_painting::kInset, kTile, kTile);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, 8, 8);
  if (isLoadingThumbnail_) {
    // The tile pulses between gray100 and gray200 once per cycle: phase 0 gives glow 0.5, phase
    // 0.25 gives 1 (gray200), and phase 0.75 gives 0 (gray100).
    const qreal glow = 0.5 + 0.5 * std::sin(shimmerPhase_ * 2 * M_PI);
    p.fillPath(tileShape, palette::blend(palette::gray100, palette::gray200, glow));
  } else if (showsPicture()) {
    // The rounded clip is saved and restored so it does not affect the rest of the card. The image
    // is stretched into the 32 square without keeping its aspect ratio.
    p.save();
    p.setClipPath(tileShape);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(tile, picture_);
    p.restore();
  } else {
    const QColor color = file_card::fileColor(extension_);
    p.fillPath(tileShape, palette::withAlpha(color, 0.10));
    // The kind's icon is drawn 18 square, centred in the tile, over the kind's colour at 10 %
    // alpha.
    const qreal side = 18;
    icons::paint(p, QRectF(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side),
                 file_card::fileIcon(extension_), color);
  }
}

}  // namespace vexo
