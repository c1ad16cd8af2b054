#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "controls/offline_card_base.h"

namespace vexo {

// One sub-folder of a record folder on the device as the offline sub-folder
// page lists it.
struct FolderItem {
  QString path;        // full path on disk
  QString name;        // last component of the path
  QDateTime modified;  // local time of the folder's last change
  int itemCount = 0;   // entries directly inside, hidden ones included

  // "Just now", "<m>m ago", "<h>h ago", "Yesterday", "<d> days ago", then
  // "d/M/yyyy".
  QString formattedDate(const QDateTime& now = QDateTime::currentDateTime()) const;
};

// The card of one sub-folder: a folder glyph above the name, "Subfolder"
// and the age; a check box in selection mode, when selected or hovered;
// round download and delete buttons while hovered; a "<n> items" badge
// otherwise.
class OfflineFolderCard : public OfflineCardBase {
  Q_OBJECT
 public:
  struct Fields : CardActions {
    FolderItem folder;
  };

  explicit OfflineFolderCard(QWidget* parent = nullptr);
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  bool checkBoxShown() const;
  bool badgeShown() const;
  QString badgeText() const;

 protected:
  int hitTest(const QPoint& pos) const override;
  void activate(int part) override;
  void longPress() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF checkBoxRect() const;
  QRectF roundButtonRect(int slot) const;
  Fields fields_;
};

}  // namespace vexo
