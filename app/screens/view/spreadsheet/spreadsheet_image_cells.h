#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "model/spreadsheet_grid.h"

class QPainter;
class QWidget;

namespace ui {
class Navigator;
}

namespace vexo {

class CellUploadStatus;
class GridImageLoader;
class ImageUploadClock;

// The image cells of an open spreadsheet: how each is drawn (uploading with
// its percentage, failed with "Retry", the picture, or "Add Image"), what a
// click and a right click on one do, the options, address and preview
// dialogs, and picking a picture that is uploaded in the background while
// the grid stays usable. Statuses and uploads follow their cell by identity,
// so rows and columns inserted or removed meanwhile never send a picture to
// another cell.
class SpreadsheetImageCells : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // The screen shows the grid again after a cell's text changed.
    std::function<void()> rebuild;
    // The editor's snack bar (2 s, only while it is open). None: a snack bar
    // of 2 s over the screen's navigator.
    std::function<void(const QString&)> snackBar;
  };

  // Stores a picked file at a drive path and gives its reference, or none
  // when it could not (DriveProvider::uploadImageToStorage by default).
  using Uploader =
      std::function<QCoro::Task<std::optional<QString>>(QString destination, QString localPath)>;

  // The cell control's size in the grid (its column width and row height).
  static constexpr int kCellWidth = 180;
  static constexpr int kCellHeight = 60;
  // A reference longer than this is drawn as a picture that cannot load.
  static constexpr qsizetype kMaxReferenceBytes = 64 * 1024;
  // The progress bar's tick, its step per tick and where it stops.
  static constexpr int kTickMs = 100;
  static constexpr int kStepPercent = 5;
  static constexpr int kHeldPercent = 90;
  // How long "completed" shows before the cell is idle again.
  static constexpr int kCompletedMs = 2000;
  // The fade of the hover and upload highlight.
  static constexpr int kHighlightFadeMs = 150;

  // `screen`: the editor, over whose navigator the dialogs open (it owns
  // this object); `grid`: its cells, which outlive this object; `path`: the
  // editor's path (a record folder or a grid file), which gives the folder
  // the pictures go into.
  SpreadsheetImageCells(QWidget* screen, spreadsheet::SpreadsheetGrid* grid, QString path,
                        Hooks hooks);
  ~SpreadsheetImageCells() override;

  // "<row>-<column>", 0-based.
  static QString cellKey(int row, int column);
  // The folder that holds the pictures of an editor path, and the drive path
  // of a new picture in it ("<folder>/images/img_<epoch ms>.jpg").
  static QString imageFolder(const QString& path);
  static QString imageDestination(const QString& path, qint64 epochMs);

  // The cell's status, made idle on first look-up.
  CellUploadStatus* uploadStatus(int row, int column);
  bool anyUploading() const;

  // The cell control, drawn by the grid's delegate into `rect` (180 x 60).
  void paintCell(QPainter& painter, const QRect& rect, int row, int column) const;
  // The pointer over a cell of an image column, or over none.
  void hoverCell(std::optional<spreadsheet::CellId> cell);
  // A click at `inCell` (relative to the cell's top left): the preview, the
  // options, or (on "Retry") the options; nothing while it uploads.
  void tap(int row, int column, QPoint inCell);
  // A right click: the options; nothing while it uploads.
  void secondaryTap(int row, int column);

  void showImageOptionsDialog(int row, int column);
  void showImageUrlDialog(int row, int column);
  QCoro::Task<void> pickImage(int row, int column);
  QCoro::Task<void> uploadImageInBackground(int row, int column, QString localPath);
  void showImagePreview(QString imageRef, int row, int column);

  // The folders pictures may be read from: the image folder of the path
  // (resolved as the drive resolves it) and the drive's device tree.
  QStringList allowedImageFolders() const;
  GridImageLoader& imageLoader();
  // Where "Retry" lies in a failed cell of `size`, relative to its top left.
  static QRect retryRect(QSize size);

  // Seams: the clock and timers of uploads (not owned; it outlives this
  // object) and the drive's image upload.
  void setClock(ImageUploadClock* clock);
  void setUploader(Uploader uploader);

  // How far the cell's highlight (hover or upload) has faded in, 0 to 1.
  qreal highlightOf(int row, int column) const;

 signals:
  // A cell's look changed (status, progress, hover, its picture arrived).
  void cellChanged(int row, int column);

 private:
  void emitChanged(spreadsheet::CellId id);
  void fadeHighlight(spreadsheet::CellId id);
  void rebuild();
  void showSnackBar(const QString& text);
  ui::Navigator* navigator() const;
  // Where a cell stands now (x: column, y: row), or none once removed.
  std::optional<QPoint> positionOf(spreadsheet::CellId id) const;
  void setCellText(spreadsheet::CellId id, const QString& text);

  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace vexo
