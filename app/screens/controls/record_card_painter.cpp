/*
 * Draws one record card per index at a given rectangle and reports which part a point hits. The
 * static helpers turn a record's use case, name, date, phone and avatar address into the texts,
 * accent colour and chips that paintCard lays out top to bottom: avatar, name and badge, subtitle,
 * then chips that wrap. prepare draws a throwaway sample card through the same paintCard path.
 */
#include "controls/record_card_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/use_case.h"
#include "utils/record_rules.h"

namespace vexo {
namespace {

// The inner margin on every side of the card, and the avatar square's side.
constexpr int kPadding = 16;
constexpr int kAvatar = 40;

void paintPill(QPainter& p, const QRectF& r, const QColor& fill) {
  QPainterPath path;
  // A radius of half the height makes both ends round.
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(path, fill);
}

}  // namespace

QString RecordCardPainter::nameLine(const std::optional<QString>& name) {
  // A missing name, or one that is only whitespace, reads "Untitled record".
  const QString trimmed = name.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? QStringLiteral("Untitled record") : trimmed;
}

QString RecordCardPainter::badgeLabel(const ListPatientsResponseDatum& record) {
  // Compared in lower case, so "Doctor" also becomes "Patient"; any other label is returned in its
  // original case.
  const QString title = UseCaseConfig::fromString(record.useCase).label.toLower();
  if (title == QLatin1String("doctor")) return QStringLiteral("Patient");
  if (title == QLatin1String("excel")) return QStringLiteral("Spreadsheet");
  if (title == QLatin1String("personal photos")) return QStringLiteral("Event");
  return UseCaseConfig::fromString(record.useCase).label;
}

QString RecordCardPainter::subtitle(const ListPatientsResponseDatum& record) {
  const UseCaseConfig config = UseCaseConfig::fromString(record.useCase);
  // Only the doctor kind builds its own line. Example: phone "555" gives "Patient record with
  // contact details."; no phone gives "Patient record.".
  if (config.type != UseCaseType::doctor) return config.description;
  const bool phone = record.phoneOfPatient && !record.phoneOfPatient->isEmpty();
  return QStringLiteral("Patient record") +
         (phone ? QStringLiteral(" with contact details") : QString()) + QStringLiteral(".");
}

QColor RecordCardPainter::accent(const ListPatientsResponseDatum& record) {
  switch (UseCaseConfig::fromString(record.useCase).type) {
    case UseCaseType::personalPhotos:
      return palette::teal700;
    case UseCaseType::research:
      return palette::orange900;
    case UseCaseType::excel:
      return palette::green800;
    case UseCaseType::doctor:
      break;
  }
  // The doctor kind, and any value the switch does not list, take midnight.
  return palette::midnight;
}

QStringList RecordCardPainter::chipTexts(const ListPatientsResponseDatum& record) {
  const QString date = record.dateOfRegistration.value_or(QString());
  QStringList texts{date.isEmpty() ? QStringLiteral("No date") : date};
  if (record.phoneOfPatient && !record.phoneOfPatient->isEmpty())
    texts.append(*record.phoneOfPatient);
  return texts;
}

bool RecordCardPainter::wantsPicture(const ListPatientsResponseDatum& record) {
  // An empty address is turned down before the cache is asked whether it can fetch it.
  return record.avatarUrl && !record.avatarUrl->isEmpty() &&
         AvatarCache::isFetchable(*record.avatarUrl);
}

QRect RecordCardPainter::menuButtonRect(const QRect& card) {
  // QRect::right() is left + width - 1, hence the +1. Example: a card at x 0 and 300 wide has
  // right 299, so the button spans 260 to 283, leaving 16 px to the edge.
  return QRect(card.right() - kPadding - 24 + 1, card.top() + kPadding, 24, 24);
}

void RecordCardPainter::prepare(QSize size, qreal ratio) {
  // An empty size draws nothing and makes no image.
  if (size.isEmpty()) return;
  // Room for the shadow, as in a grid.
  constexpr int margin = 8;
  // The image is in device pixels: 300 x 200 at ratio 2 gives 632 x 432.
  QImage scratch((size + QSize(2 * margin, 2 * margin)) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
  scratch.setDevicePixelRatio(ratio);
  scratch.fill(Qt::transparent);
  ListPatientsResponseDatum sample;
  // The letters and digits most texts of a card are made of.
  sample.nameOfPatient = QStringLiteral("Aa Bb Cc Dd Ee Ff Gg Hh Ii Jj Kk Ll Mm Nn Oo Pp Qq Rr Ss");
  sample.phoneOfPatient = QStringLiteral("0123456789");
  sample.dateOfRegistration = QStringLiteral("1/3/2024");
  // No avatar cache, so the sample draws initials and asks for no picture.
  RecordCardPainter painter(nullptr);
  painter.setRecords({sample});
  QPainter p(&scratch);
  // The image is thrown away afterwards; only the drawing's side effects matter.
  painter.paintCard(p, QRect(QPoint(margin, margin), size), 0, false);
}

int RecordCardPainter::hitTest(const QRect& rect, int, const QPoint& pos) const {
  // The 24 px button is given 4 px of slack on each side; the index plays no part.
  return menuButtonRect(rect).adjusted(-4, -4, 4, 4).contains(pos) ? menuButton : card;
}

void RecordCardPainter::paintCard(QPainter& p, const QRect& rect, int index, bool hovered) {
  // An index out of range draws nothing.
  if (index < 0 || index >= count()) return;
  const ListPatientsResponseDatum& record = this->record(index);
  const QColor accentColor = accent(record);
  home_style::paintCardBackground(p, rect, 16, hovered ? 1.6 : 1.0);

  // Avatar: the picture, or the initials on the accent's tint.
  const QRectF avatar(rect.left() + kPadding, rect.top() + kPadding, kAvatar, kAvatar);
  QPainterPath avatarShape;
  avatarShape.addRoundedRect(avatar, 12, 12);
  p.fillPath(avatarShape, palette::withAlpha(accentColor, 0.12));
  QPixmap picture;
  // The QPointer reads null once the cache is gone. A picture not fetched yet comes back null, and
  // the initials are drawn instead.
  if (avatars_ && wantsPicture(record)) picture = avatars_->picture(*record.avatarUrl);
  if (!picture.isNull()) {
    p.save();
    p.setClipPath(avatarShape);
    // The whole pixmap is scaled into the avatar square and clipped to its rounded shape.
    p.drawPixmap(avatar, picture, QRectF(picture.rect()));
    p.restore();
  } else {
    p.setFont(text_styles::heading());
    p.setPen(accentColor);
    p.drawText(avatar, Qt::AlignCenter, record_rules::initials(record.nameOfPatient));
  }

  // The menu button.
  const QRect menu = menuButtonRect(rect);
  icons::paint(p, QRectF(menu).adjusted(2, 2, -2, -2), Icon::moreVert, palette::textSecondary);

  // Name over the badge.
  const qreal textLeft = avatar.right() + 12;
  // The text column runs from 12 px right of the avatar to 8 px short of the menu button.
  const qreal textWidth = menu.left() - 8 - textLeft;
  p.setFont(text_styles::buttonLabel());
  p.setPen(palette::textStrong);
  const QString name =
      p.fontMetrics().elidedText(nameLine(record.nameOfPatient), Qt::ElideRight, int(textWidth));
  p.drawText(QRectF(textLeft, avatar.top(), textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
  const QString badge = badgeLabel(record);
  p.setFont(text_styles::tinyStrong());
  const qreal badgeWidth = p.fontMetrics().horizontalAdvance(badge) + 16;
  // The pill is the text plus 8 px on each side, capped at the column width, and sits 22 px below
  // the name row's top.
  const QRectF badgeRect(textLeft, avatar.top() + 22, qMin(badgeWidth, textWidth), 18);
  paintPill(p, badgeRect, palette::withAlpha(accentColor, 0.10));
  p.setPen(accentColor);
  p.drawText(badgeRect, Qt::AlignCenter, badge);

  // Subtitle.
  const qreal innerWidth = rect.width() - 2 * kPadding;
  const qreal subtitleTop = avatar.bottom() + 12;
  p.setFont(text_styles::detailMedium());
  p.setPen(palette::textSecondary);
  p.drawText(QRectF(rect.left() + kPadding, subtitleTop, innerWidth, 18),
             Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(subtitle(record), Qt::ElideRight, int(innerWidth)));

  // Chips: the date, then the phone when there is one; they wrap.
  struct Chip {
    Icon icon;
    QString text;
  };
  QList<Chip> chips;
  const QStringList texts = chipTexts(record);
  for (int i = 0; i < texts.size(); ++i)
    chips.append({i == 0 ? Icon::calendar : Icon::phone, texts[i]});
  p.setFont(text_styles::tiny());
  qreal x = rect.left() + kPadding;
  qreal y = subtitleTop + 18 + 8;
  const qreal right = rect.right() - kPadding;
  p.save();
  // Chips that wrap too far are cut 6 px above the card's bottom rather than drawn past it.
  p.setClipRect(QRectF(rect).adjusted(0, 0, 0, -6));
  for (const Chip& chip : chips) {
    // Room for a chip's text: the inner width minus 8 px padding, the 12 px icon, a 4 px gap and 8
    // px padding, so 268 becomes 236.
    const qreal maxText = innerWidth - 8 - 12 - 4 - 8;
    const QString text = p.fontMetrics().elidedText(chip.text, Qt::ElideRight, int(maxText));
    const qreal width = 8 + 12 + 4 + p.fontMetrics().horizontalAdvance(text) + 8;
    // A chip wraps only when it is not first in its row, so one too wide for any row is still
    // drawn rather than looping.
    if (x > rect.left() + kPadding && x + width > right) {
      x = rect.left() + kPadding;
      // Rows are 22 px high with 4 px between them.
      y += 22 + 4;
    }
    const QRectF chipRect(x, y, width, 22);
    QPainterPath chipShape;
    chipShape.addRoundedRect(chipRect, 8, 8);
    p.fillPath(chipShape, palette::slate50);
    p.setPen(QPen(palette::borderLight, 1));
    p.drawPath(chipShape);
    icons::paint(p, QRectF(x + 8, y + 5, 12, 12), chip.icon, palette::textSecondary);
    p.setPen(palette::textStrong);
    p.drawText(QRectF(x + 8 + 12 + 4, y, width - 24, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += width + 6;
  }
  p.restore();
}

}  // namespace vexo
