#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;

namespace vexo {

class Spinner;

// One picture from a local file in a pan-and-zoom view. The file is decoded
// on a worker (very large pictures at a reduced size); meanwhile a spinner
// turns. The picture opens fitted inside the view and centred; the wheel
// zooms about the pointer, a drag pans, a double click fits it again. A
// file that cannot be decoded (a format without a decoder here, such as
// HEIC, or damaged bytes) shows the view's own failure state.
class ImageViewer : public QWidget {
  Q_OBJECT
 public:
  // Zoom, relative to the fitted size.
  static constexpr qreal kMinZoom = 0.5;
  static constexpr qreal kMaxZoom = 8.0;

  explicit ImageViewer(QWidget* parent = nullptr);
  ~ImageViewer() override;

  // Starts decoding `path` (once).
  void open(const QString& path);
  // Shows a picture decoded elsewhere (a null one: the failure state).
  void showImage(const QImage& image);

  enum class State { loading, shown, failed };
  State state() const { return state_; }
  // The zoom relative to the fitted picture (1 when fitted).
  qreal zoom() const { return zoom_; }
  // Where the picture's top left lies in the view, and its drawn size.
  QRectF pictureRect() const;
  // Fits the picture again.
  void resetView();

 signals:
  void loaded(QSize size);
  void failed(const QString& reason);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void showDecoded(const QImage& image, const QString& error);
  qreal fitScale() const;
  // Keeps some of the picture in view after a pan or zoom.
  void clampOffset();

  State state_ = State::loading;
  QImage image_;
  QPixmap pixmap_;
  qreal zoom_ = 1.0;
  QPointF offset_;  // the picture centre's shift from the view centre
  QPointF dragFrom_;
  bool dragging_ = false;
  Spinner* spinner_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* failureText_ = nullptr;
};

}  // namespace vexo
