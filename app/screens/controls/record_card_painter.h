#pragma once

#include <QList>
#include <QPointer>

#include "controls/card_grid_view.h"
#include "model/patient_records.h"
#include "services/api/avatar_cache.h"

namespace vexo {

// The record card of the home grid: an avatar, the name over the kind badge,
// the menu button at the right, the kind's subtitle, and chips for the date
// and the phone. A white card with corner radius 16, a thin border and a soft
// shadow; the kind is read with UseCaseConfig::fromString. Only cards that
// are drawn ask for their pictures; an address that is not fetched (not http
// or https, or the avatar service's) draws the initials.
class RecordCardPainter : public CardGridPainter {
 public:
  enum Part { card = 0, menuButton = 1 };

  explicit RecordCardPainter(AvatarCache* avatars) : avatars_(avatars) {}
  void setRecords(const QList<ListPatientsResponseDatum>& records) {
    records_ = records;
    shown_.reset();
  }
  // Draws only the records at `shown`, positions in `records`, in that order
  // (a filtered list without copies of the records).
  void setRecords(const QList<ListPatientsResponseDatum>& records, const QList<int>& shown) {
    records_ = records;
    shown_ = shown;
  }
  const QList<ListPatientsResponseDatum>& records() const { return records_; }
  // The number of cards and the record of each.
  int count() const { return int(shown_ ? shown_->size() : records_.size()); }
  const ListPatientsResponseDatum& record(int index) const {
    return shown_ ? records_[(*shown_)[index]] : records_[index];
  }

  void paintCard(QPainter& painter, const QRect& rect, int index, bool hovered) override;
  int hitTest(const QRect& rect, int index, const QPoint& pos) const override;

  static QRect menuButtonRect(const QRect& card);

  // Draws a sample card of `size` off screen at the device pixel `ratio`:
  // the first frame of cards then finds the fonts, the icons and the card
  // background it needs ready (each costs a few ms the first time it is
  // drawn). For a turn of its own before the first cards come.
  static void prepare(QSize size, qreal ratio);

  // Texts of the card.
  static QString nameLine(const std::optional<QString>& name);
  static QString badgeLabel(const ListPatientsResponseDatum& record);
  static QString subtitle(const ListPatientsResponseDatum& record);
  static QColor accent(const ListPatientsResponseDatum& record);
  // The chips' texts: the date ("No date" when it has none), then the phone
  // when there is one.
  static QStringList chipTexts(const ListPatientsResponseDatum& record);
  // Whether the card shows a fetched picture (when it arrives) rather than
  // the initials.
  static bool wantsPicture(const ListPatientsResponseDatum& record);

 private:
  QPointer<AvatarCache> avatars_;
  QList<ListPatientsResponseDatum> records_;
  std::optional<QList<int>> shown_;
};

}  // namespace vexo
