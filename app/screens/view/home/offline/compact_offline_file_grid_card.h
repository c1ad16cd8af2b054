#pragma once

#include <functional>

#include "controls/offline_card_base.h"
#include "view/home/offline/offline_file_item.h"

namespace vexo {

// The grid card of one FileItem: a picture area with the image thumbnail or
// the kind's glyph, an info strip with name, size and age, a check box for
// multi-selection, round download and delete buttons while the pointer is
// over it, and a badge with the extension. It owns no data and acts through
// its action fields alone; the page decides what a click means.
class CompactOfflineFileGridCard : public OfflineCardBase {
  Q_OBJECT
 public:
  struct Fields : CardActions {
    FileItemPtr file;
    std::function<void()> onSelect;
  };

  // What the card draws over its picture area now.
  struct Overlays {
    bool shade = false;
    bool checkBox = false;
    bool ticked = false;
    bool downloadButton = false;
    bool deleteButton = false;
    bool badge = false;
    QString badgeText;
  };

  explicit CompactOfflineFileGridCard(QWidget* parent = nullptr);
  CompactOfflineFileGridCard(Fields fields, QWidget* parent = nullptr);
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }
  Overlays overlays() const;
  // The second line of the info strip: "Folder" or the size, and the age.
  QString sizeText() const;
  QString dateText() const;

  static constexpr int kInfoHeight = 54;

 protected:
  int hitTest(const QPoint& pos) const override;
  void activate(int part) override;
  void longPress() override;
  void hoverChanged() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF pictureRect() const;
  QRectF checkBoxRect() const;
  QRectF roundButtonRect(int slot) const;  // 0: the rightmost
  void syncFades(bool animate);

  Fields fields_;
  QVariantAnimation* frameFade_;  // 0: plain, 1: selected
  QVariantAnimation* tickFade_;   // 0: empty box, 1: ticked
  qreal frame_ = 0.0;
  qreal tick_ = 0.0;
};

}  // namespace vexo
