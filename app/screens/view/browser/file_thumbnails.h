#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace vexo {

class DriveProvider;

// The pictures of the image files a files page shows, on the device
// backend only: the file under the device root is decoded at the size its
// tile is drawn, on a worker, once per page and drive path. The cloud has
// none.
class FileThumbnails : public QObject {
  Q_OBJECT
 public:
  // `pixels`: the tile's size in device pixels.
  FileThumbnails(DriveProvider& drive, QSize pixels, QObject* parent = nullptr);

  struct Lookup {
    bool pending = false;  // still being made
    QString path;          // the file on disk (empty: none)
    QImage image;          // null: none (missing, unreadable, not decodable)
  };
  // What is known of the picture of the file at `drivePath`; the first look
  // starts making it (`ready` tells when it is done).
  Lookup lookup(const QString& drivePath);

  // Tests: runs on the worker before each picture is made.
  static void setJobGate(std::function<void(const QString& drivePath)> gate);

 signals:
  void ready(const QString& drivePath);

 private:
  DriveProvider& drive_;
  QSize pixels_;
  // A job that ends after the page has gone is dropped with its watcher.
  QHash<QString, Lookup> known_;
};

}  // namespace vexo
