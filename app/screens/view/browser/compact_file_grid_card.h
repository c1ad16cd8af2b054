#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

#include "controls/look/icons.h"
#include "model/storage_item.h"
#include "view/browser/compact_grid_card.h"

class QVariantAnimation;

namespace vexo {

class FileThumbnails;

// How the file card shows a file by its extension (file_kinds::extensionOf:
// lower-cased, with the dot).
namespace file_card {

// ".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp": a picture is looked for.
bool isImageFile(const QString& extension);
// The kind's icon and colour: PDF red, Word blue, spreadsheets green, slide
// shows amber, archives violet, audio pink, video cyan, pictures indigo
// (".webp" and ".bmp" not among them), anything else the slate grey file.
Icon fileIcon(const QString& extension);
QColor fileColor(const QString& extension);
// "n B" below 1024 bytes, "x.x KB" below 1048576, else "x.xx MB"; no size
// counts as 0.
QString fileSize(std::optional<qint64> bytes);

}  // namespace file_card

// The card of one file on the folder files page: a 32 x 32 tile at the top
// left (the picture of an image file on the device backend, else the
// kind's icon on a tint of its colour, a shimmering square while the
// picture is looked for), the file's name on one line (cut with an
// ellipsis) and its size under it. While the pointer is over the card, and
// on every card in selection mode, three buttons show at its top right:
// download (green), rename (blue) and delete (red). Selected and plain
// looks as the folder card's.
class CompactFileGridCard : public CompactGridCard {
  Q_OBJECT
 public:
  static constexpr int kDownloadPart = 1;
  static constexpr int kEditPart = 2;
  static constexpr int kDeletePart = 3;

  struct Fields : Actions {
    StorageItemPtr item;
    std::function<void()> onDownload;
    // Where pictures come from (none: the icon tile always).
    FileThumbnails* thumbnails = nullptr;
  };

  explicit CompactFileGridCard(QWidget* parent = nullptr);
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // ---- What the card shows (tests) ---------------------------------------------
  QString extension() const { return extension_; }
  bool isLoadingThumbnail() const { return isLoadingThumbnail_; }
  const std::optional<QString>& thumbnailPath() const { return thumbnailPath_; }
  // Whether the tile shows the picture (else the icon or the shimmer).
  bool showsPicture() const;
  QString sizeText() const;

 protected:
  const Actions& cardActions() const override { return fields_; }
  QString fullName() const override;
  QString detailText() const override { return sizeText(); }
  std::function<void()> otherAction(int part) const override;
  void paintTile(QPainter& p) override;

 private:
  // Looks for the picture once per item: done, or on its way (`ready`).
  void _loadThumbnail();

  Fields fields_;
  QString extension_;
  bool isLoadingThumbnail_ = true;
  std::optional<QString> thumbnailPath_;
  QImage picture_;
  QMetaObject::Connection waiting_;
  QVariantAnimation* shimmer_;
  qreal shimmerPhase_ = 0.0;
};

}  // namespace vexo
