/*
 * Paints the grid's image cells, handles taps on them and runs picture uploads. Per-cell state
 * (upload statuses, highlight levels, running fades, cells waiting for a picture) is keyed by row
 * and column ids rather than positions, so it follows a cell when rows or columns move.
 * emitChanged maps ids back to positions and stays silent for cells that no longer exist.
 * paintCell chooses one look per cell from its upload status and text, asks a lazily created
 * GridImageLoader for pictures, and records cells that are still loading so they are repainted
 * when the picture arrives or at the next spinner tick. Taps open dialogs through the screen's
 * navigator; choosing a file starts an upload coroutine that writes the returned reference into
 * the cell.
 */
#include "view/spreadsheet/spreadsheet_image_cells.h"

#include <ui_engine/ui_app.h>

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTime>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>

#include "controller/drive_provider.h"
#include "controls/ask.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/media/grid_image_loader.h"
#include "services/platform/file_dialogs.h"
#include "services/storage/drive_path_guard.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/image_options_dialog.h"
#include "view/spreadsheet/image_preview_dialog.h"
#include "view/spreadsheet/image_upload_clock.h"
#include "view/spreadsheet/image_url_dialog.h"

namespace vexo {
namespace {

using spreadsheet::CellId;
using Key = QPair<spreadsheet::RowId, spreadsheet::ColumnId>;

// A key holds the cell's row and column ids, not its position, so it stays valid while rows or
// columns are inserted or removed.
Key keyOf(CellId id) { return {id.row, id.column}; }
CellId idOf(const Key& key) { return {key.first, key.second}; }

// These are compared against CellUploadStatus::status(); in paintCell, "completed" and any unknown
// value fall through to the same look as "idle".
const QString kIdle = QStringLiteral("idle");
const QString kUploading = QStringLiteral("uploading");
const QString kCompleted = QStringLiteral("completed");
const QString kFailed = QStringLiteral("failed");

constexpr int kInnerMargin = 4;
constexpr int kSpinnerTickMs = 60;
constexpr int kSnackBarMs = 2000;

QFont cellFont() { return text_styles::detailStrong(); }

// The content area of a cell: inside its separators and a small margin.
QRect contentOf(const QRect& cell) {
  // The extra pixel on the right and bottom keeps the content clear of the separator lines that
  // paintCell draws along the cell's last pixel column and row.
  return cell.adjusted(kInnerMargin, kInnerMargin, -kInnerMargin - 1, -kInnerMargin - 1);
}

// Where the parts of a failed cell lie: the error mark and "Failed" on one
// line, "Retry" centred under them.
struct FailedLayout {
  QRectF icon;
  QRectF failed;
  QRect retry;
};

// paintCell and retryRect both take positions from this function, so the area that tap tests for
// Retry matches what is drawn. The line is as high as the taller of the 16 px icon and the font;
// the block adds a 2 px gap and a text line, and is centred in both directions.
FailedLayout failedLayout(const QRect& content) {
  const QFontMetrics metrics(cellFont());
  constexpr int kIcon = 16;
  constexpr int kGap = 4;
  const int failedWidth = metrics.horizontalAdvance(QStringLiteral("Failed"));
  const int retryWidth = metrics.horizontalAdvance(QStringLiteral("Retry"));
  const int lineHeight = qMax(kIcon, metrics.height());
  const int blockHeight = lineHeight + 2 + metrics.height();
  const int top = content.top() + (content.height() - blockHeight) / 2;
  const int lineWidth = kIcon + kGap + failedWidth;
  const int left = content.left() + (content.width() - lineWidth) / 2;
  FailedLayout layout;
  layout.icon = QRectF(left, top + (lineHeight - kIcon) / 2.0, kIcon, kIcon);
  layout.failed = QRectF(left + kIcon + kGap, top, failedWidth + 1, lineHeight);
  layout.retry = QRect(content.left() + (content.width() - retryWidth) / 2, top + lineHeight + 2,
                       retryWidth, metrics.height());
  return layout;
}

void drawSpinner(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color) {
  // The angle comes from the wall clock: one full turn per second, so every spinner on screen
  // turns in step. Example: 250 ms into a second gives 90 degrees.
  const int angle = int((QTime::currentTime().msecsSinceStartOfDay() % 1000) * 360 / 1000);
  painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt angles are in sixteenths of a degree and positive means counter-clockwise, so the negated
  // start makes the arc turn clockwise; the arc spans 270 degrees.
  painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                  -angle * 16, 270 * 16);
}

}  // namespace

struct SpreadsheetImageCells::Private {
  // A guarded pointer, because the screen may be destroyed first; navigator and showSnackBar check
  // it before use.
  QPointer<QWidget> screen;
  spreadsheet::SpreadsheetGrid* grid = nullptr;
  QString path;
  Hooks hooks;
  // Filled on demand by uploadStatus; every status is a child of this object.
  QHash<Key, CellUploadStatus*> statuses;
  GridImageLoader* loader = nullptr;
  // Replaced through setClock, which also drives upload timing and destination names.
  ImageUploadClock* clock = &ImageUploadClock::system();
  // Empty means uploads go through the DriveProvider.
  Uploader uploader;

  std::optional<CellId> hovered;
  // The highlight of cells that have one or are fading (0 to 1).
  QHash<Key, qreal> highlight;
  QHash<Key, QVariantAnimation*> fades;
  // Cells drawn while their picture loads, by reference: they turn their
  // spinner and are drawn again when the picture arrives.
  QHash<QString, QSet<Key>> waiting;
  QTimer spinTimer;
};

SpreadsheetImageCells::SpreadsheetImageCells(QWidget* screen, spreadsheet::SpreadsheetGrid* grid,
                                             QString path, Hooks hooks)
    : QObject(screen), d_(std::make_unique<Private>()) {
  d_->screen = screen;
  d_->grid = grid;
  d_->path = std::move(path);
  d_->hooks = std::move(hooks);
  d_->spinTimer.setInterval(kSpinnerTickMs);
  // Each tick repaints every waiting cell once, then clears the set and stops. Cells that are
  // still loading register again in paintCell and restart the timer, so the timer runs only while
  // something is loading. The copy lets painting add to waiting while the loop runs.
  connect(&d_->spinTimer, &QTimer::timeout, this, [this] {
    const auto waiting = d_->waiting;
    d_->waiting.clear();
    d_->spinTimer.stop();
    for (const QSet<Key>& cells : waiting)
      for (const Key& key : cells) emitChanged(idOf(key));
  });
}

SpreadsheetImageCells::~SpreadsheetImageCells() {
  // The fades go first: they call back into this object as they stop.
  for (QVariantAnimation* fade : std::as_const(d_->fades)) {
    fade->disconnect(this);
    delete fade;
  }
  d_->fades.clear();
}

// Example: cellKey(3, 7) gives "3-7".
QString SpreadsheetImageCells::cellKey(int row, int column) {
  return QString::number(row) + QLatin1Char('-') + QString::number(column);
}

// The extension test ignores case, and either slash separates folders. Example: "team/data.csv"
// gives "team" and "C:\\x\\a.XLSX" gives "C:\\x"; any other path is taken as the folder itself.
QString SpreadsheetImageCells::imageFolder(const QString& path) {
  const QString lower = path.toLower();
  if (lower.endsWith(QLatin1String(".csv")) || lower.endsWith(QLatin1String(".xlsx")) ||
      lower.endsWith(QLatin1String(".xls"))) {
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // A bare file name lies in the drive's top folder.
    return cut < 0 ? QString() : path.left(cut);
  }
  return path;
}

// Example: "team/data.csv" at 12345 ms gives "team/images/img_12345.jpg"; a bare "data.csv" gives
// "images/img_12345.jpg".
QString SpreadsheetImageCells::imageDestination(const QString& path, qint64 epochMs) {
  const QString folder = imageFolder(path);
  const QString name =
      QStringLiteral("images/img_") + QString::number(epochMs) + QStringLiteral(".jpg");
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// ---- Statuses ---------------------------------------------------------------------

CellUploadStatus* SpreadsheetImageCells::uploadStatus(int row, int column) {
  // A status is created on first request and kept after that. A status change also refreshes the
  // highlight, because a cell stays lit while it uploads.
  const CellId id = d_->grid->cellId(row, column);
  // A reference into the hash, so the lookup and the insertion of a new status are one operation.
  CellUploadStatus*& status = d_->statuses[keyOf(id)];
  if (!status) {
    status = new CellUploadStatus(this);
    connect(status, &CellUploadStatus::progressChanged, this, [this, id] { emitChanged(id); });
    connect(status, &CellUploadStatus::statusChanged, this, [this, id] {
      fadeHighlight(id);
      emitChanged(id);
    });
  }
  return status;
}

bool SpreadsheetImageCells::anyUploading() const {
  for (const CellUploadStatus* status : std::as_const(d_->statuses))
    if (status->isUploading()) return true;
  return false;
}

void SpreadsheetImageCells::emitChanged(CellId id) {
  // A cell whose row or column has been removed has no position, so no signal is sent.
  const std::optional<int> row = d_->grid->rowIndex(id.row);
  const std::optional<int> column = d_->grid->columnIndex(id.column);
  if (row && column) emit cellChanged(*row, *column);
}

void SpreadsheetImageCells::rebuild() {
  // Both hooks are optional; without a rebuild hook this does nothing.
  if (d_->hooks.rebuild) d_->hooks.rebuild();
}

void SpreadsheetImageCells::showSnackBar(const QString& text) {
  // The owner's hook takes precedence; otherwise the message goes on the screen, if it still
  // exists.
  if (d_->hooks.snackBar) {
    d_->hooks.snackBar(text);
    return;
  }
  if (d_->screen) messages::snackBar(d_->screen, text, {}, kSnackBarMs);
}

// ---- Highlight ----------------------------------------------------------------------

void SpreadsheetImageCells::hoverCell(std::optional<CellId> cell) {
  // Repeated hovers over the same cell do nothing; otherwise both the old and the new cell are
  // re-faded, and fadeHighlight picks each one's target.
  if (cell == d_->hovered) return;
  const std::optional<CellId> before = d_->hovered;
  d_->hovered = cell;
  if (before) fadeHighlight(*before);
  if (cell) fadeHighlight(*cell);
}

void SpreadsheetImageCells::fadeHighlight(CellId id) {
  const Key key = keyOf(id);
  const CellUploadStatus* status = d_->statuses.value(key);
  // The target is full while the cell is hovered or uploading, and zero otherwise.
  const qreal target = (d_->hovered == id || (status && status->isUploading())) ? 1.0 : 0.0;
  const qreal now = d_->highlight.value(key, 0.0);
  // A fade that is already running is dropped, and the new one starts from the current level, so
  // the highlight never jumps.
  if (QVariantAnimation* running = d_->fades.take(key)) {
    running->disconnect(this);
    running->deleteLater();
  }
  // Adding 1 avoids qFuzzyCompare's failure near zero. When the level is already at the target,
  // there is nothing to animate, so the cell is only repainted.
  if (qFuzzyCompare(now + 1.0, target + 1.0)) {
    emitChanged(id);
    return;
  }
  auto* fade = new QVariantAnimation(this);
  // The duration scales with the distance. Example: going from 0.4 to 1.0 takes 60% of
  // kHighlightFadeMs.
  fade->setDuration(int(kHighlightFadeMs * qAbs(target - now)));
  fade->setStartValue(now);
  fade->setEndValue(target);
  d_->fades.insert(key, fade);
  connect(fade, &QVariantAnimation::valueChanged, this, [this, key, id](const QVariant& value) {
    d_->highlight.insert(key, value.toReal());
    emitChanged(id);
  });
  // A level of zero is erased from the hash rather than stored. The fade is removed from fades
  // only while it is still that key's entry.
  connect(fade, &QVariantAnimation::finished, this, [this, key, id, fade, target] {
    if (target <= 0.0)
      d_->highlight.remove(key);
    else
      d_->highlight.insert(key, target);
    if (d_->fades.value(key) == fade) d_->fades.remove(key);
    fade->deleteLater();
    emitChanged(id);
  });
  fade->start();
}

// Cells that were never highlighted read as 0.
qreal SpreadsheetImageCells::highlightOf(int row, int column) const {
  return d_->highlight.value(keyOf(d_->grid->cellId(row, column)), 0.0);
}

// ---- Drawing --------------------------------------------------------------------------

QRect SpreadsheetImageCells::retryRect(QSize size) {
  // The Retry area in cell coordinates, for a cell of the given size placed at the origin.
  return failedLayout(contentOf(QRect(QPoint(0, 0), size))).retry;
}

// The spreadsheet's own folder comes first: taken as it is when absolute, or joined to the first
// drive root after drive_path::checked. Then come the drive roots themselves. If the check throws,
// only the roots remain.
QStringList SpreadsheetImageCells::allowedImageFolders() const {
  QStringList folders;
  QStringList roots;
  if (AppStores::instance().provided<DriveProvider>()) {
    const DriveProvider& drive = AppStores::instance().get<DriveProvider>();
    if (drive.syncRoot() && !drive.syncRoot()->isEmpty()) roots << *drive.syncRoot();
    if (drive.deviceRoot() && !drive.deviceRoot()->isEmpty()) roots << *drive.deviceRoot();
  }
  const QString folder = imageFolder(d_->path);
  if (drive_path::isAbsolute(folder)) {
    folders << folder;
  } else if (!roots.isEmpty() && !folder.isEmpty()) {
    // A drive path, checked like every other: never one that climbs out.
    try {
      folders << roots.first() + QLatin1Char('/') + drive_path::checked(folder);
    } catch (const std::exception&) {
    }
  }
  folders << roots;
  return folders;
}

// The loader is built on first use, and the folder list it receives is read only at that moment.
GridImageLoader& SpreadsheetImageCells::imageLoader() {
  if (!d_->loader) {
    d_->loader = new GridImageLoader(allowedImageFolders(), this);
    // Only the cells that waited on this reference are repainted.
    connect(d_->loader, &GridImageLoader::pictureReady, this, [this](const QString& reference) {
      const QSet<Key> cells = d_->waiting.take(reference);
      for (const Key& key : cells) emitChanged(idOf(key));
    });
  }
  return *d_->loader;
}

void SpreadsheetImageCells::paintCell(QPainter& painter, const QRect& rect, int row,
                                      int column) const {
  const CellId id = d_->grid->cellId(row, column);
  const Key key = keyOf(id);
  const CellUploadStatus* status = d_->statuses.value(key);
  const QString statusText = status ? status->status() : kIdle;
  const bool hovered = d_->hovered == id;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The background goes from white to tealMist as the highlight goes from 0 to 1.
  painter.fillRect(
      rect, palette::blend(palette::white, palette::tealMist, d_->highlight.value(key, 0.0)));
  painter.setPen(QPen(palette::borderLight, 1));
  painter.drawLine(QPointF(rect.right() + 0.5, rect.top()),
                   QPointF(rect.right() + 0.5, rect.bottom() + 1));
  painter.drawLine(QPointF(rect.left(), rect.bottom() + 0.5),
                   QPointF(rect.right() + 1, rect.bottom() + 0.5));
  const QRect content = contentOf(rect);
  painter.setFont(cellFont());

  // A status exists here, because "uploading" can only come from one.
  if (statusText == kUploading) {
    const qreal progress = qBound(0.0, status->progress(), 1.0);
    QPainterPath track;
    track.addRoundedRect(QRectF(content), 6, 6);
    painter.fillPath(track, palette::slate200);
    // The filled width is proportional to progress. Example: 0.4 over 150 px of content fills 60
    // px.
    const QRectF filled(content.left(), content.top(), content.width() * progress,
                        content.height());
    painter.save();
    painter.setClipRect(filled);
    painter.fillPath(track, palette::richBlack);
    painter.restore();
    // Progress is truncated, so 0.999 shows as 99%.
    const QString percent = QString::number(int(progress * 100)) + QLatin1Char('%');
    // The figure reads in white over the filled part and dark over the rest.
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(palette::white);
    painter.drawText(content, Qt::AlignCenter, percent);
    painter.restore();
    painter.save();
    // This clip starts where the filled part ends, so the dark copy of the figure shows only over
    // the unfilled track.
    painter.setClipRect(QRectF(filled.right(), content.top(), content.width(), content.height()));
    painter.setPen(palette::textStrong);
    painter.drawText(content, Qt::AlignCenter, percent);
    painter.restore();
  } else if (statusText == kFailed) {
    const FailedLayout layout = failedLayout(content);
    icons::paint(painter, layout.icon, Icon::error, palette::danger);
    painter.setPen(palette::danger);
    painter.drawText(layout.failed, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Failed"));
    painter.setFont(text_styles::underlined(cellFont()));
    painter.setPen(palette::richBlack);
    painter.drawText(layout.retry, Qt::AlignCenter, QStringLiteral("Retry"));
  } else if (d_->grid->textBytes(row, column) > kMaxReferenceBytes) {
    // No picture's address is this long (a text column's cells shown as
    // references): the cell is not decoded at every paint.
    icons::paint(painter, QRectF(content.center().x() - 12, content.center().y() - 12, 24, 24),
                 Icon::brokenImage, palette::gray400);
  } else if (const QString reference = d_->grid->text(row, column); !reference.isEmpty()) {
    // Pictures are requested in device pixels so they stay sharp. Example: content of 100x50 at
    // ratio 2 asks for 200x100.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Needed because the loader is created lazily from this const paint.
    auto* self = const_cast<SpreadsheetImageCells*>(this);
    const GridImageLoader::Picture picture =
        self->imageLoader().picture(reference, (QSizeF(content.size()) * ratio).toSize());
    switch (picture.state) {
      case GridImageLoader::State::loaded:
        painter.drawImage(QRectF(content), picture.image);
        break;
      case GridImageLoader::State::loading:
        // The cell is repainted when this reference's picture is ready, or at the next spinner
        // tick.
        d_->waiting[reference].insert(key);
        if (!d_->spinTimer.isActive()) d_->spinTimer.start();
        drawSpinner(painter, QRectF(content).center(), 8, palette::steelBlue);
        break;
      case GridImageLoader::State::failed:
        icons::paint(painter, QRectF(content.center().x() - 12, content.center().y() - 12, 24, 24),
                     Icon::brokenImage, palette::gray400);
        break;
    }
    // The hover overlay is drawn whatever the load state, including while loading and after a
    // failure.
    if (hovered) {
      painter.fillRect(content, palette::withAlpha(palette::black, 0.35));
      icons::paint(painter, QRectF(content.center().x() - 12, content.center().y() - 12, 24, 24),
                   Icon::zoomIn, palette::white);
    }
  } else {
    // An empty cell shows an add icon over "Add Image", centred together as one block.
    const QFontMetrics metrics(cellFont());
    constexpr int kIcon = 22;
    const int blockHeight = kIcon + 2 + metrics.height();
    const int top = content.top() + (content.height() - blockHeight) / 2;
    icons::paint(painter, QRectF(content.center().x() - kIcon / 2.0, top, kIcon, kIcon),
                 Icon::addPhoto, palette::gray500);
    painter.setPen(palette::gray500);
    painter.drawText(QRect(content.left(), top + kIcon + 2, content.width(), metrics.height()),
                     Qt::AlignCenter, QStringLiteral("Add Image"));
  }
  painter.restore();
}

// ---- Clicks -----------------------------------------------------------------------------

void SpreadsheetImageCells::tap(int row, int column, QPoint inCell) {
  // Getting the status creates one if the cell has none yet. Taps during an upload are ignored.
  const CellUploadStatus* status = uploadStatus(row, column);
  if (status->isUploading()) return;
  if (status->status() == kFailed &&
      retryRect(QSize(kCellWidth, kCellHeight)).adjusted(-4, -4, 4, 4).contains(inCell)) {
    showImageOptionsDialog(row, column);
    return;
  }
  const QString reference = d_->grid->text(row, column);
  // A cell with text opens the preview; an empty cell opens the options.
  if (!reference.isEmpty())
    showImagePreview(reference, row, column);
  else
    showImageOptionsDialog(row, column);
}

void SpreadsheetImageCells::secondaryTap(int row, int column) {
  // As with tap, nothing opens while the cell is uploading.
  if (uploadStatus(row, column)->isUploading()) return;
  showImageOptionsDialog(row, column);
}

// ---- Dialogs ------------------------------------------------------------------------------

ui::Navigator* SpreadsheetImageCells::navigator() const {
  // Falls back to the root navigator when the screen is gone; callers give up if both are missing.
  return d_->screen ? ui::Navigator::of(d_->screen) : ui::Navigator::root();
}

// The point holds the column as x and the row as y; callers pass y as the row.
std::optional<QPoint> SpreadsheetImageCells::positionOf(CellId id) const {
  const std::optional<int> row = d_->grid->rowIndex(id.row);
  const std::optional<int> column = d_->grid->columnIndex(id.column);
  if (!row || !column) return std::nullopt;
  return QPoint(*column, *row);
}

void SpreadsheetImageCells::setCellText(CellId id, const QString& text) {
  // The grid is rebuilt only when setText reports a change.
  if (d_->grid->setText(id, text)) rebuild();
}

void SpreadsheetImageCells::showImageOptionsDialog(int row, int column) {
  ui::Navigator* nav = navigator();
  if (!nav) return;
  const CellId id = d_->grid->cellId(row, column);
  // The text is taken when the dialog opens, and the view choice previews that text.
  const QString text = d_->grid->text(row, column);
  auto* dialog = new ImageOptionsDialog(!text.isEmpty());
  nav->showDialog(dialog, true);
  connect(dialog, &ImageOptionsDialog::cancelled, dialog, [dialog] { answer(dialog); });
  connect(dialog, &ImageOptionsDialog::chosen, this,
          [this, dialog, id, text](ImageOptionsDialog::Choice choice) {
            answer(dialog);
            // The position is looked up again after the dialog closes: the cell may have moved,
            // and a choice for a removed cell is dropped.
            const std::optional<QPoint> at = positionOf(id);
            if (!at) return;
            switch (choice) {
              case ImageOptionsDialog::Choice::view:
                showImagePreview(text, at->y(), at->x());
                break;
              case ImageOptionsDialog::Choice::choose:
                pickImage(at->y(), at->x());
                break;
              case ImageOptionsDialog::Choice::enterUrl:
                showImageUrlDialog(at->y(), at->x());
                break;
              case ImageOptionsDialog::Choice::remove:
                setCellText(id, QString());
                break;
            }
          });
}

void SpreadsheetImageCells::showImageUrlDialog(int row, int column) {
  ui::Navigator* nav = navigator();
  if (!nav) return;
  const CellId id = d_->grid->cellId(row, column);
  // The dialog opens filled with the cell's current text.
  auto* dialog = new ImageUrlDialog(d_->grid->text(row, column));
  nav->showDialog(dialog, true);
  connect(dialog, &ImageUrlDialog::cancelled, dialog, [dialog] { answer(dialog); });
  connect(dialog, &ImageUrlDialog::saved, this, [this, dialog, id](const QString& text) {
    setCellText(id, text);
    answer(dialog);
  });
}

void SpreadsheetImageCells::showImagePreview(QString imageRef, int row, int column) {
  ui::Navigator* nav = navigator();
  if (!nav) return;
  const CellId id = d_->grid->cellId(row, column);
  // Rows show counting from 1. Example: row 2 of column "Photo" gives "Photo - Row 3".
  const QString caption =
      d_->grid->column(column).name + QStringLiteral(" - Row ") + QString::number(row + 1);
  auto* dialog = new ImagePreviewDialog(&imageLoader(), std::move(imageRef), caption);
  nav->showDialog(dialog, true);
  connect(dialog, &ImagePreviewDialog::closeRequested, dialog, [dialog] { answer(dialog); });
  connect(dialog, &ImagePreviewDialog::changeRequested, this, [this, dialog, id] {
    answer(dialog);
    if (const std::optional<QPoint> at = positionOf(id)) showImageOptionsDialog(at->y(), at->x());
  });
  connect(dialog, &ImagePreviewDialog::removeRequested, this, [this, dialog, id] {
    answer(dialog);
    setCellText(id, QString());
  });
}

// ---- Picking and uploading ---------------------------------------------------------------

void SpreadsheetImageCells::setClock(ImageUploadClock* clock) {
  // Passing null restores the system clock.
  d_->clock = clock ? clock : &ImageUploadClock::system();
}

void SpreadsheetImageCells::setUploader(Uploader uploader) { d_->uploader = std::move(uploader); }

QCoro::Task<void> SpreadsheetImageCells::pickImage(int row, int column) {
  // Checked after the file dialog, because this object may be destroyed while it is open.
  QPointer<SpreadsheetImageCells> self(this);
  // The cell by identity: the grid may change while the dialog is open.
  const CellId id = d_->grid->cellId(row, column);
  try {
    QList<XTypeGroup> groups;
    groups.append(
        XTypeGroup{QStringLiteral("Images"),
                   {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"),
                    QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp")}});
    const std::optional<QString> picked = co_await FileDialogs::openFile(groups);
    // A cancelled file dialog yields no path and ends here quietly.
    if (!self || !picked) co_return;
    const std::optional<QPoint> at = positionOf(id);
    if (!at) co_return;
    // Not awaited: the grid stays usable while the picture goes up.
    uploadImageInBackground(at->y(), at->x(), *picked);
  } catch (const std::exception& e) {
    // Errors are always logged; the message is shown only if this object still exists.
    log(QStringLiteral("Error picking image: ") + describeFailure(e));
    if (self) showSnackBar(QStringLiteral("Error selecting image"));
  }
}

QCoro::Task<void> SpreadsheetImageCells::uploadImageInBackground(int row, int column,
                                                                 QString localPath) {
  QPointer<SpreadsheetImageCells> self(this);
  // The upload reports to this cell wherever it stands when it ends.
  const CellId id = d_->grid->cellId(row, column);
  // A guarded pointer, because the status dies with this object.
  QPointer<CellUploadStatus> status = uploadStatus(row, column);
  QPointer<QObject> ticker;
  try {
    // Set before anything else, so taps are ignored and the highlight lights up while the upload
    // runs.
    status->setStatus(kUploading);
    status->setProgress(0.0);
    rebuild();
    Uploader upload = d_->uploader;
    if (!upload) {
      DriveProvider* drive = &AppStores::instance().get<DriveProvider>();
      upload = [drive](QString destination, QString local) {
        return drive->uploadImageToStorage(std::move(destination), std::move(local));
      };
    }
    const QString destination = imageDestination(d_->path, d_->clock->epochMs());
    // The bar rises by a step every tick up to where it waits for the drive;
    // it is no measure of the transfer.
    auto percent = std::make_shared<int>(0);
    // The shared counter keeps its value across copies of the lambda. Each tick adds kStepPercent
    // until the counter reaches kHeldPercent.
    ticker = d_->clock->every(this, kTickMs, [status, percent] {
      if (!status || !status->isUploading() || *percent >= kHeldPercent) return;
      *percent += kStepPercent;
      status->setProgress(*percent / 100.0);
    });
    const std::optional<QString> reference = co_await upload(destination, localPath);
    // Stops the ticks; the guarded pointer is null if the ticker is already gone.
    delete ticker.data();
    // The editor closed meanwhile: its cells and statuses are gone.
    if (!self) co_return;
    // An empty result means the drive refused the upload.
    if (!reference) {
      status->setStatus(kFailed);
      showSnackBar(QStringLiteral("Failed to upload image"));
    } else {
      status->setProgress(1.0);
      status->setStatus(kCompleted);
      // Dropped when the cell's row or column was removed meanwhile.
      setCellText(id, *reference);
      // After kCompletedMs the status goes back to idle and the cell shows its picture normally.
      d_->clock->after(this, kCompletedMs, [self, status] {
        // Unless another upload of the cell has started since.
        if (!self || !status || status->status() != kCompleted) return;
        status->setStatus(kIdle);
        self->rebuild();
      });
    }
  } catch (const std::exception& e) {
    // The ticker also has to stop when the upload throws.
    delete ticker.data();
    log(QStringLiteral("Error uploading image: ") + describeFailure(e));
    if (self && status) {
      status->setStatus(kFailed);
      showSnackBar(QStringLiteral("Error uploading image"));
    }
  }
  // Rebuilds once more after either outcome, if this object still exists.
  if (self) rebuild();
}

}  // namespace vexo
