#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include "model/spreadsheet_grid.h"

class QPainter;
class QWidget;

namespace vexo {

class CellUploadStatus;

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
    // The editor's snack bar (2 s, only while it is open).
    std::function<void(const QString&)> snackBar;
  };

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

 signals:
  // A cell's look changed (status, progress, hover, its picture arrived).
  void cellChanged(int row, int column);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace vexo
