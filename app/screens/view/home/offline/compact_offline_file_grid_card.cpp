/*
 * A grid card driven entirely by one Fields value. setFields swaps in a file and its callbacks,
 * and overlays() derives what to draw from selection mode, hover and selection. paintEvent and
 * hitTest both read that same Overlays value, so a button can be clicked exactly when it is drawn.
 * Two animations, for the frame and the tick, run from 0 to 1 and blend in the selected look;
 * syncFades decides whether they animate or jump. Clicks travel through the base class's part
 * numbers to the action callbacks, and the card keeps no list state of its own.
 */
#include "view/home/offline/compact_offline_file_grid_card.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringLiteral>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_card_base.h"
#include "view/home/offline/offline_file_item.h"

namespace vexo {

namespace {

// One radius serves the fill, the picture clip, the shade clip and the border, so all four share
// the same corners.
constexpr qreal kRadius = 12;

constexpr qreal kCheckBox = 18;

constexpr qreal kRoundButton = 28;

}  // namespace

// Delegates with empty Fields; paintEvent draws nothing until a file is set.
CompactOfflineFileGridCard::CompactOfflineFileGridCard(QWidget* parent)
    : CompactOfflineFileGridCard(Fields{}, parent) {}

CompactOfflineFileGridCard::CompactOfflineFileGridCard(Fields fields, QWidget* parent)
    : OfflineCardBase(parent), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("CompactOfflineFileGridCard"));
  // The frame fade takes 200 ms with ease-out; the tick fade takes 150 ms, linear.
  frameFade_ = makeFade(this, 200, QEasingCurve::OutCubic);
  tickFade_ = makeFade(this, 150, QEasingCurve::Linear);
  // Each animation step lands in its member and repaints; paintEvent uses frame_ and tick_ as
  // blend factors between the plain and the selected look.
  connect(frameFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    frame_ = v.toReal();
    update();
  });
  connect(tickFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    tick_ = v.toReal();
    update();
  });
  // At construction the card jumps to the selection state in the fields rather than animating to
  // it.
  syncFades(false);
}

void CompactOfflineFileGridCard::setFields(Fields fields) {
  // Another entry in this card: no animation from the last one's look.
  const bool sameEntry = fields_.file && fields.file && fields_.file->path == fields.file->path;
  fields_ = std::move(fields);
  syncFades(sameEntry);
  update();
}

void CompactOfflineFileGridCard::syncFades(bool animate) {
  const bool selected = fields_.isSelected;
  if (animate) {
    fadeTo(frameFade_, frame_, selected);
    fadeTo(tickFade_, tick_, selected);
  } else {
    // Stopping first keeps a fade that is still running from overwriting the jumped value on its
    // next valueChanged.
    frameFade_->stop();
    tickFade_->stop();
    frame_ = tick_ = selected ? 1.0 : 0.0;
  }
}

CompactOfflineFileGridCard::Overlays CompactOfflineFileGridCard::overlays() const {
  Overlays o;
  // Without a file every flag stays false, so neither painting nor hit-testing finds an overlay.
  if (!fields_.file) return o;
  const bool hovered = isHovered();
  // The shade and the check box always appear together: in selection mode, on hover, or when the
  // card is selected, so a selected card keeps its box after the pointer leaves.
  o.shade = o.checkBox = fields_.isSelectionMode || hovered || fields_.isSelected;
  o.ticked = fields_.isSelected;
  // Folders get neither a download button nor an extension badge.
  o.downloadButton = hovered && !fields_.file->isDirectory;
  o.deleteButton = hovered;
  o.badge = !fields_.isSelectionMode && !hovered && !fields_.file->isDirectory;
  o.badgeText = fields_.file->extension().toUpper();
  return o;
}

QString CompactOfflineFileGridCard::sizeText() const {
  if (!fields_.file) return QString();
  return fields_.file->isDirectory ? QStringLiteral("Folder") : fields_.file->formattedSize();
}

QString CompactOfflineFileGridCard::dateText() const {
  return fields_.file ? fields_.file->formattedDate() : QString();
}

QRectF CompactOfflineFileGridCard::pictureRect() const {
  // The picture area is everything above the info strip, clamped to zero height when the card is
  // shorter than kInfoHeight.
  return QRectF(0, 0, width(), qMax(0, height() - kInfoHeight));
}

QRectF CompactOfflineFileGridCard::checkBoxRect() const {
  return QRectF(10, 10, kCheckBox, kCheckBox);
}

QRectF CompactOfflineFileGridCard::roundButtonRect(int slot) const {
  // Slot 0 is the rightmost 28 px button and slot 1 sits next to it; both are 8 px from the
  // corner.
  return cornerButtonRect(slot, kRoundButton, 8);
}

int CompactOfflineFileGridCard::hitTest(const QPoint& pos) const {
  const Overlays o = overlays();
  // A hidden overlay is passed as an empty rect, so a click where it would be falls through to the
  // card itself.
  return hitGridPart(pos, o.checkBox ? checkBoxRect() : QRectF(),
                     o.deleteButton ? roundButtonRect(0) : QRectF(),
                     o.downloadButton ? roundButtonRect(1) : QRectF());
}

void CompactOfflineFileGridCard::activate(int part) {
  // The part number from hitTest picks which of the four callbacks runs.
  runGridPart(part, fields_.onTap, fields_.onSelect, fields_.onDownload, fields_.onDelete);
}

void CompactOfflineFileGridCard::longPress() {
  if (fields_.onLongPress) fields_.onLongPress();
}

void CompactOfflineFileGridCard::hoverChanged() { update(); }

void CompactOfflineFileGridCard::paintEvent(QPaintEvent*) {
  if (!fields_.file) return;
  const FileItem& file = *fields_.file;
  const QColor type = file.typeColor();
  const Overlays o = overlays();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  // Frame: light grey 1.2 on white, or the type colour 2 on light indigo.
  const qreal borderWidth = 1.2 + 0.8 * frame_;
  const QRectF outer =
      QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
  QPainterPath shape;
  shape.addRoundedRect(outer, kRadius, kRadius);
  p.fillPath(shape, palette::blend(palette::surface, palette::indigo50, frame_));

  // Picture area, clipped to the card's rounded top.
  p.save();
  // Clipping to the rounded shape makes the picture's top corners follow the card's radius.
  p.setClipPath(shape);
  const QRectF picture = pictureRect();
  const QImage& thumb = file.thumbnailImage();
  if (file.isImage() && !thumb.isNull()) {
    // Cover the area: scale to fill, crop the rest.
    const QSizeF scaled =
        QSizeF(thumb.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(picture.center().x() - scaled.width() / 2,
                        picture.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    // The extra clip to the picture rect keeps the overflowing part of the image out of the info
    // strip.
    p.setClipRect(picture, Qt::IntersectClip);
    p.drawImage(target, thumb);
  } else {
    // A light ground; a selected card's is tinted with its type colour.
    if (fields_.isSelected)
      p.fillRect(picture, palette::withAlpha(type, 0.05));
    else
      p.fillRect(picture, palette::pageBackground);
    // Without a thumbnail, a 36 px kind glyph in the type colour is centred in the picture area.
    const QRectF icon(picture.center().x() - 18, picture.center().y() - 18, 36, 36);
    icons::paint(p, icon, file.kindIcon(), type);
  }
  p.restore();

  // Overlays on the picture area.
  if (o.shade) {
    // The shade fades from black at alpha 90 at the top to transparent at 60 % of the picture
    // height. It is clipped to the card shape, so the top corners stay rounded.
    QLinearGradient shade(0, 0, 0, picture.height() * 0.6);
    shade.setColorAt(0, palette::withAlpha255(palette::black, 90));
    shade.setColorAt(1, palette::withAlpha255(palette::black, 0));
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, width(), picture.height() * 0.6), shade);
    p.restore();
  }
  if (o.checkBox) {
    const QRectF box = checkBoxRect();
    QPainterPath boxShape;
    boxShape.addRoundedRect(box, 4, 4);
    // The box fill blends from translucent white to the type colour, and its outline from white to
    // the type colour, both by tick_.
    p.fillPath(boxShape, palette::blend(palette::withAlpha(palette::white, 0.35), type, tick_));
    p.setPen(QPen(palette::blend(palette::white, type, tick_), 1.6));
    p.drawPath(boxShape);
    if (tick_ > 0) {
      // The check glyph fades in by opacity. Opacity is reset afterwards so later drawing is not
      // faded.
      p.setOpacity(tick_);
      icons::paint(p, box.adjusted(2, 2, -2, -2), Icon::checkThin, palette::white, 3.0);
      p.setOpacity(1.0);
    }
  }
  if (o.deleteButton)
    paintCornerButton(p, roundButtonRect(0), Icon::deleteBin, palette::danger, 30);
  if (o.downloadButton)
    paintCornerButton(p, roundButtonRect(1), Icon::download, palette::emerald500, 30);
  if (o.badge) {
    p.setFont(text_styles::plain(text_styles::fileBadge()));
    const QFontMetricsF metrics(p.font());
    // The badge is the text width plus 6 px on each side, at least 18 px. It sits 8 px in from the
    // right and bottom edges of the picture.
    const qreal w = qMax<qreal>(18, metrics.horizontalAdvance(o.badgeText) + 12);
    const QRectF badge(width() - 8 - w, picture.bottom() - 8 - 18, w, 18);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 6, 6);
    p.fillPath(badgeShape, palette::blend(palette::surface, type, 0.12));
    p.setPen(type);
    p.drawText(badge, Qt::AlignCenter, o.badgeText);
  }

  // Info strip.
  const QRectF info(12, picture.bottom() + 8, width() - 24, kInfoHeight - 16);
  p.setFont(text_styles::plain(text_styles::smallEmphasis()));
  p.setPen(palette::textTitle);
  const QFontMetrics nameMetrics(p.font());
  p.drawText(QRectF(info.left(), info.top(), info.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(file.name, Qt::ElideRight, int(info.width())));
  p.setFont(text_styles::plain(text_styles::micro()));
  p.setPen(palette::textMuted);
  const QFontMetrics small(p.font());
  const QString age = dateText();
  // The date is drawn right-aligned at its full width. The size text gets what remains minus an 8
  // px gap and elides, so it gives way first.
  const int ageWidth = small.horizontalAdvance(age);
  const QRectF line(info.left(), info.top() + 20, info.width(), 16);
  p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, age);
  p.drawText(QRectF(line.left(), line.top(), qMax(0.0, line.width() - ageWidth - 8), line.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             small.elidedText(sizeText(), Qt::ElideRight, int(line.width() - ageWidth - 8)));

  // The border last, over the picture.
  p.setPen(QPen(palette::blend(palette::border, type, frame_), borderWidth));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

}  // namespace vexo
