#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include "model/patient_records.h"
#include "view/home/home/card_grid_view.h"
#include "view/home/home/avatar_cache.h"

class QNetworkAccessManager;

namespace vexo {

// The record card of the home grid: an avatar, the name over the kind badge,
// the menu button at the right, the kind's subtitle, and chips for the date
// and the phone. A white card with corner radius 16, a thin border and a soft
// shadow; the kind is read with UseCaseConfig::fromString.
class RecordCardPainter : public CardGridPainter {
 public:
  enum Part { card = 0, menuButton = 1 };

  explicit RecordCardPainter(AvatarCache* avatars) : avatars_(avatars) {}
  void setRecords(const QList<ListPatientsResponseDatum>& records) { records_ = records; }
  const QList<ListPatientsResponseDatum>& records() const { return records_; }

  void paintCard(QPainter& painter, const QRect& rect, int index, bool hovered) override;
  int hitTest(const QRect& rect, int index, const QPoint& pos) const override;

  static QRect menuButtonRect(const QRect& card);

  // Texts of the card.
  static QString initials(const std::optional<QString>& name);
  static QString nameLine(const std::optional<QString>& name);
  static QString badgeLabel(const ListPatientsResponseDatum& record);
  static QString subtitle(const ListPatientsResponseDatum& record);
  static QColor accent(const ListPatientsResponseDatum& record);

 private:
  QPointer<AvatarCache> avatars_;
  QList<ListPatientsResponseDatum> records_;
};

}  // namespace vexo
