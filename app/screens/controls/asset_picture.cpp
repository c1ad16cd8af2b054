#include "controls/asset_picture.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include "utils/assets.h"
#include "utils/on_worker.h"

namespace vexo::asset_picture {
namespace {

// The property of a label that names the picture it waits for or shows.
constexpr char kWanted[] = "vexoAssetPicture";

QString keyOf(const QString& key, QSize box) {
  return key + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x') +
         QString::number(box.height());
}

// Both only on the UI thread.
QHash<QString, QImage>& decoded() {
  static QHash<QString, QImage> pictures;
  return pictures;
}
QHash<QString, QList<QPointer<QLabel>>>& waiting() {
  static QHash<QString, QList<QPointer<QLabel>>> labels;
  return labels;
}

void put(QLabel* label, const QImage& image) {
  if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
}

// The picture as a pixmap of it, scaled, would be: in the format a pixmap
// keeps (premultiplied when it has an alpha channel), so that its edges
// blend the same.
QImage readScaled(const QString& file, QSize box) {
  const QImage read(file);
  if (read.isNull()) return read;
  const QImage::Format format =
      read.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return read.convertToFormat(format).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QCoro::Task<void> decode(QString file, QSize box, QString name) {
  QImage image;
  try {
    // Named, not a temporary of the co_await expression: GCC mishandles
    // those.
    QCoro::Task<QImage> reading = onWorker([file, box] { return readScaled(file, box); });
    image = co_await std::move(reading);
  } catch (const std::exception&) {
    // A picture that could not be had is kept as none: its labels stay
    // as they are.
  }
  decoded().insert(name, image);
  const QList<QPointer<QLabel>> labels = waiting().take(name);
  for (const QPointer<QLabel>& label : labels)
    if (label && label->property(kWanted).toString() == name) put(label, image);
}

}  // namespace

void show(QLabel* label, const QString& key, QSize box) {
  const QString name = keyOf(key, box);
  label->setProperty(kWanted, name);
  const auto found = decoded().constFind(name);
  if (found != decoded().constEnd()) {
    put(label, *found);
    return;
  }
  // Not the picture of another size meanwhile.
  label->setPixmap(QPixmap());
  QList<QPointer<QLabel>>& labels = waiting()[name];
  labels.append(label);
  if (labels.size() == 1) decode(assets::path(key), box, name);
}

bool isReady(const QString& key, QSize box) { return decoded().contains(keyOf(key, box)); }

}  // namespace vexo::asset_picture
