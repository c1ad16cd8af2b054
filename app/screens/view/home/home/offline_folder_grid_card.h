#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "controls/card_grid_view.h"
#include "controls/look/icons.h"
#include "model/patient_records.h"

namespace vexo {

// The card of one record folder on the offline home: the kind's icon in a
// tinted square with the badge at the right, the name, the file count, and
// under a thin divider the date with an arrow.
class OfflineFolderGridCard : public CardGridPainter {
 public:
  // What a kind text shows.
  struct Kind {
    QString badge;
    Icon icon;
    QColor color;
  };
  static Kind kindOf(const QString& kindText);

  void setRecords(const QList<ListPatientsResponseDatum>& records) { records_ = records; }
  void paintCard(QPainter& painter, const QRect& rect, int index, bool hovered) override;

 private:
  QList<ListPatientsResponseDatum> records_;
};

}  // namespace vexo
