// Pictures of a spreadsheet's image cells in their four states and of their
// three dialogs, for a look, not a check: into VEXO_SCREENSHOT_DIR, else
// ./image-cells-shots. The waits let fades and spinners settle; they have
// no signal to wait for. Run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include "controls/look/palette.h"
#include "services/media/grid_image_loader.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/image_preview_dialog.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"

using namespace vexo;
using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;

namespace {

// A row of image cells drawn side by side, as the grid's delegate draws them.
class CellStrip : public QWidget {
 public:
  CellStrip(SpreadsheetImageCells* cells, QList<int> rows, QWidget* parent = nullptr)
      : QWidget(parent), cells_(cells), rows_(std::move(rows)) {
    setFixedSize(int(rows_.size()) * SpreadsheetImageCells::kCellWidth + 20,
                 SpreadsheetImageCells::kCellHeight + 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette::slate100);
    for (int i = 0; i < rows_.size(); ++i)
      cells_->paintCell(
          painter,
          QRect(10 + i * SpreadsheetImageCells::kCellWidth, 10, SpreadsheetImageCells::kCellWidth,
                SpreadsheetImageCells::kCellHeight),
          rows_[i], 0);
  }

 private:
  SpreadsheetImageCells* cells_;
  QList<int> rows_;
};

}  // namespace

class SpreadsheetImagesScreenshots : public QObject {
  Q_OBJECT

  QString dir;
  // A fixed folder rather than a fresh temporary one: the address dialog
  // shows the picture's path, and two runs should draw the same pictures.
  const QString folder_ = QDir::tempPath() + QStringLiteral("/vexo-screenshots/image-cells");

  void save(QWidget& w, const QString& name) {
    QTest::qWait(400);  // a picture: fades and loads have no end signal to wait for here
    w.grab().save(dir + "/" + name + ".png");
  }

 private slots:
  void initTestCase() {
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/image-cells-shots");
    QDir().mkpath(dir);
  }

  void screenshots() {
    QImage photo(640, 480, QImage::Format_RGB32);
    {
      QPainter p(&photo);
      QLinearGradient sky(0, 0, 0, 480);
      sky.setColorAt(0, palette::sky300);
      sky.setColorAt(1, palette::blue600);
      p.fillRect(photo.rect(), sky);
      p.setBrush(palette::amber400);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPoint(470, 140), 70, 70);
      p.setBrush(palette::green600);
      p.drawRect(0, 340, 640, 140);
    }
    QDir().mkpath(folder_ + QStringLiteral("/images"));
    const QString picture = folder_ + QStringLiteral("/images/img_1.jpg");
    photo.save(picture, "JPEG");

    spreadsheet::SpreadsheetGrid grid(QList<ColumnConfig>{{"Wound photo", ColumnType::image}}, 6);
    grid.setText(3, 0, "file://" + picture);
    grid.setText(4, 0, "file://" + picture);
    grid.setText(5, 0, "https://");  // not loadable: the broken picture

    ui::Navigator nav;
    nav.resize(1000, 640);
    auto* screen = new QWidget;
    screen->setAutoFillBackground(true);
    nav.push(screen);
    nav.show();
    auto* cells = new SpreadsheetImageCells(screen, &grid, folder_, {});
    cells->uploadStatus(1, 0)->setStatus("uploading");
    cells->uploadStatus(1, 0)->setProgress(0.45);
    cells->uploadStatus(2, 0)->setStatus("failed");

    CellStrip strip(cells, {0, 1, 2, 3, 4, 5});
    QObject::connect(cells, &SpreadsheetImageCells::cellChanged, &strip,
                     [&strip] { strip.update(); });
    strip.show();
    strip.update();
    QTest::qWait(1000);  // the picture decodes on a worker
    cells->hoverCell(grid.cellId(4, 0));
    save(strip, "1-cell-states");

    cells->showImageOptionsDialog(0, 0);
    save(nav, "2-options-empty");
    nav.dismissTop();
    cells->showImageOptionsDialog(3, 0);
    save(nav, "3-options-picture");
    nav.dismissTop();
    cells->showImageUrlDialog(3, 0);
    save(nav, "4-address");
    nav.dismissTop();
    cells->showImagePreview(grid.text(3, 0), 3, 0);
    QTest::qWait(800);
    save(nav, "5-preview");
    nav.dismissTop();
    cells->showImagePreview(grid.text(5, 0), 5, 0);
    save(nav, "6-preview-failed");
    nav.dismissTop();
  }
};

QTEST_MAIN(SpreadsheetImagesScreenshots)
#include "spreadsheet_images_screenshots.moc"
