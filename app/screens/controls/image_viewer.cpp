/*
 * Shows one picture from a file with pan and zoom. open() hands the path to decode() on a worker
 * through the decodeInto coroutine, and the result comes back to showDecoded(). That either shows
 * the failure column built in the constructor or keeps the image with a pixmap copy and resets the
 * view. The view state is zoom_ and offset_. pictureRect() turns them and the fitted scale into
 * the drawn rectangle, and the wheel, drag and resize handlers change them and pass them through
 * clampOffset(). Paint and input do nothing until the state is shown.
 */
#include "controls/image_viewer.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>
#include <functional>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"

namespace vexo {
namespace {

// Pictures longer than this on a side are decoded at a reduced size.
constexpr int kLongestSide = 8192;

struct Decoded {
  QImage image;
  QString error;
};

// Runs on a worker.
Decoded decode(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Only a reader that reports a valid size gets a scaled size. For example, 16000×9000 is read as
  // 8192×4608, keeping the aspect ratio.
  if (size.isValid() && qMax(size.width(), size.height()) > kLongestSide)
    reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) {
    const QString why = reader.errorString();
    // An empty reader error is replaced with a fixed message, so the failure label always has
    // text.
    return {QImage(), why.isEmpty() ? QStringLiteral("The picture cannot be decoded") : why};
  }
  return {std::move(image), QString()};
}

QCoro::Task<void> decodeInto(QPointer<ImageViewer> viewer, QString path,
                             std::function<void(const Decoded&)> done) {
  const Decoded result = co_await QtConcurrent::run(decode, path);
  // The viewer may be destroyed while the worker runs. The QPointer is null then, and the callback
  // is skipped.
  if (viewer) done(result);
}

}  // namespace

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("imageViewer"));
  setMouseTracking(false);
  setCursor(Qt::OpenHandCursor);
  spinner_ = new Spinner(36, palette::steelBlue, 3, this);

  failure_ = new QWidget(this);
  failure_->setObjectName(QStringLiteral("imageFailure"));
  auto* column = new QVBoxLayout(failure_);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(10);
  column->addWidget(new IconView(Icon::image, 56, palette::kindGrey, failure_), 0,
                    Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("This image cannot be shown"), failure_);
  title->setObjectName(QStringLiteral("imageFailureTitle"));
  title->setFont(text_styles::subheading());
  title->setStyleSheet(palette::sheet(QStringLiteral("color: @slate800;")));
  column->addWidget(title, 0, Qt::AlignHCenter);
  failureText_ = new QLabel(failure_);
  failureText_->setObjectName(QStringLiteral("imageFailureText"));
  failureText_->setTextFormat(Qt::PlainText);
  failureText_->setWordWrap(true);
  failureText_->setAlignment(Qt::AlignCenter);
  failureText_->setFont(text_styles::caption().font());
  failureText_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate500;")));
  column->addWidget(failureText_, 0, Qt::AlignHCenter);
  failure_->hide();
}

ImageViewer::~ImageViewer() = default;

void ImageViewer::open(const QString& path) {
  state_ = State::loading;
  QPointer<ImageViewer> self(this);
  // The callback checks its own pointer as well, so a viewer deleted during the decode never
  // receives the result.
  decodeInto(self, path, [self](const Decoded& result) {
    if (self) self->showDecoded(result.image, result.error);
  });
}

void ImageViewer::showImage(const QImage& image) {
  // A null image takes the same fixed message as a failed decode and goes down the failure path.
  showDecoded(image, image.isNull() ? QStringLiteral("The picture cannot be decoded") : QString());
}

void ImageViewer::showDecoded(const QImage& image, const QString& error) {
  spinner_->hide();
  if (image.isNull()) {
    state_ = State::failed;
    failureText_->setText(error);
    // The failure panel covers the whole view, and resizeEvent keeps it that way.
    failure_->setGeometry(rect());
    failure_->show();
    setCursor(Qt::ArrowCursor);
    emit failed(error);
    return;
  }
  image_ = image;
  // The pixmap is made once here, so each paint draws it without converting the image again.
  pixmap_ = QPixmap::fromImage(image_);
  state_ = State::shown;
  resetView();
  emit loaded(image_.size());
}

qreal ImageViewer::fitScale() const {
  if (image_.isNull() || width() <= 0 || height() <= 0) return 1.0;
  // The smaller ratio makes the whole picture fit. For example, a 400×200 view and a 2000×500
  // image give min(0.2, 0.4) = 0.2, which draws it at 400×100.
  return qMin(qreal(width()) / image_.width(), qreal(height()) / image_.height());
}

QRectF ImageViewer::pictureRect() const {
  if (image_.isNull()) return {};
  const qreal scale = fitScale() * zoom_;
  const QSizeF size(image_.width() * scale, image_.height() * scale);
  const QPointF centre = QRectF(rect()).center() + offset_;
  // The drawn centre is the view centre moved by offset_, and the top left is that centre less
  // half the drawn size.
  return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

void ImageViewer::resetView() {
  zoom_ = 1.0;
  offset_ = QPointF();
  update();
}

void ImageViewer::clampOffset() {
  const QRectF picture = pictureRect();
  const auto limit = [](qreal picture, qreal view) {
    // A picture larger than the view keeps the view's centre on it; a
    // smaller one stays inside the view.
    return picture > view ? picture / 2 : (view - picture) / 2;
  };
  // For example, a picture drawn 1000 wide in a 400-wide view may shift ±500, so the view centre
  // stays on it. A picture 200 wide may shift ±100, so it can just touch either edge.
  const qreal x = limit(picture.width(), width());
  const qreal y = limit(picture.height(), height());
  offset_ = QPointF(qBound(-x, offset_.x(), x), qBound(-y, offset_.y(), y));
}

void ImageViewer::paintEvent(QPaintEvent*) {
  if (state_ != State::shown) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(pictureRect(), pixmap_, QRectF(pixmap_.rect()));
}

void ImageViewer::resizeEvent(QResizeEvent*) {
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  failure_->setGeometry(rect());
  if (state_ == State::shown) clampOffset();
}

void ImageViewer::wheelEvent(QWheelEvent* event) {
  if (state_ != State::shown) return;
  const qreal oldScale = fitScale() * zoom_;
  // One 120-unit wheel step multiplies the zoom by about 1.197, and a negative delta divides by
  // it. The result is bound to kMinZoom..kMaxZoom.
  const qreal zoom = qBound(kMinZoom, zoom_ * qPow(1.0015, event->angleDelta().y()), kMaxZoom);
  const qreal newScale = fitScale() * zoom;
  // The point under the pointer stays under it.
  const QPointF pointer = event->position();
  const QPointF viewCentre = QRectF(rect()).center();
  const QPointF centre = viewCentre + offset_;
  // The pointer's distance from the picture centre grows by the scale ratio. For example, with the
  // pointer 100 px right of the centre and the scale doubling, the centre moves 100 px further
  // left.
  const QPointF newCentre = pointer - (pointer - centre) * (newScale / oldScale);
  zoom_ = zoom;
  offset_ = newCentre - viewCentre;
  // The clamp may move the picture so it no longer sits exactly under the pointer, at the edges.
  clampOffset();
  update();
  event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent* event) {
  // Mouse tracking is off, so move events come only while a button is held. Only the left button
  // starts a pan.
  if (state_ != State::shown || event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragFrom_ = event->position();
  setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // dragFrom_ moves with each event, so each move adds only its own step to the offset.
  offset_ += event->position() - dragFrom_;
  dragFrom_ = event->position();
  clampOffset();
  update();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  event->accept();
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (state_ != State::shown) return;
  resetView();
  event->accept();
}

}  // namespace vexo
