/*
 * Keeps one upload status per grid cell and draws each image cell as its text, or as "Add Image"
 * when the text is empty. Statuses are keyed by the grid's cell identity rather than by row and
 * column. They are made on first look-up and are owned by this object.
 */
#include "view/spreadsheet/spreadsheet_image_cells.h"

#include <QHash>
#include <QPainter>
#include <QWidget>

#include "view/spreadsheet/cell_upload_status.h"

namespace vexo {

// A first version: statuses only; the cells' own work comes with them.
struct SpreadsheetImageCells::Private {
  QWidget* screen = nullptr;
  spreadsheet::SpreadsheetGrid* grid = nullptr;
  QString path;
  Hooks hooks;
  QHash<QString, CellUploadStatus*> statuses;
};

// The screen is the QObject parent, so this object is deleted together with the screen.
SpreadsheetImageCells::SpreadsheetImageCells(QWidget* screen, spreadsheet::SpreadsheetGrid* grid,
                                             QString path, Hooks hooks)
    : QObject(screen), d_(std::make_unique<Private>()) {
  d_->screen = screen;
  d_->grid = grid;
  d_->path = std::move(path);
  d_->hooks = std::move(hooks);
}

SpreadsheetImageCells::~SpreadsheetImageCells() = default;

// Row 3, column 7 gives "3-7".
QString SpreadsheetImageCells::cellKey(int row, int column) {
  return QString::number(row) + QLatin1Char('-') + QString::number(column);
}

QString SpreadsheetImageCells::imageFolder(const QString& path) { return path; }

// Path "/rec" and epochMs 5 give "/rec/images/img_5.jpg", because the folder is the path
// unchanged.
QString SpreadsheetImageCells::imageDestination(const QString& path, qint64 epochMs) {
  return imageFolder(path) + QStringLiteral("/images/img_") + QString::number(epochMs) +
         QStringLiteral(".jpg");
}

CellUploadStatus* SpreadsheetImageCells::uploadStatus(int row, int column) {
  // The key comes from the grid's identity for the cell, not from the row and column passed in, so
  // a status stays with its cell when rows or columns shift. An id of row 2, column 5 gives "2:5".
  const spreadsheet::CellId id = d_->grid->cellId(row, column);
  const QString key = QString::number(id.row) + QLatin1Char(':') + QString::number(id.column);
  // operator[] inserts a null entry for an unseen key, and the reference lets the new status be
  // stored in place.
  CellUploadStatus*& status = d_->statuses[key];
  // The status is parented to this object, so it is freed when this object is destroyed.
  if (!status) status = new CellUploadStatus(this);
  return status;
}

// An empty table gives false.
bool SpreadsheetImageCells::anyUploading() const {
  for (const CellUploadStatus* status : d_->statuses)
    if (status->isUploading()) return true;
  return false;
}

void SpreadsheetImageCells::paintCell(QPainter& painter, const QRect& rect, int row,
                                      int column) const {
  // Both branches read the grid's current text, so a changed cell shows up on its next paint.
  painter.drawText(rect, Qt::AlignCenter, d_->grid->text(row, column).isEmpty()
                                              ? QStringLiteral("Add Image")
                                              : d_->grid->text(row, column));
}

void SpreadsheetImageCells::hoverCell(std::optional<spreadsheet::CellId>) {}
void SpreadsheetImageCells::tap(int, int, QPoint) {}
void SpreadsheetImageCells::secondaryTap(int, int) {}
void SpreadsheetImageCells::showImageOptionsDialog(int, int) {}
void SpreadsheetImageCells::showImageUrlDialog(int, int) {}
QCoro::Task<void> SpreadsheetImageCells::pickImage(int, int) { co_return; }
QCoro::Task<void> SpreadsheetImageCells::uploadImageInBackground(int, int, QString) { co_return; }
void SpreadsheetImageCells::showImagePreview(QString, int, int) {}

}  // namespace vexo
