#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "controls/look/icons.h"

namespace vexo {

// One entry (file or folder) of a device folder as the offline folder files
// page lists it, with the kind, size text and age text its card shows. Only
// `thumbnail` changes after the listing made it.
struct FileItem {
  FileItem(QString path, QString name, bool isDirectory, qint64 size, QDateTime modified);

  QString path;              // full path; the identity for selection and thumbnails
  QString name;              // last path component
  bool isDirectory = false;  // a link counts as a file
  qint64 size = 0;
  QDateTime modified;                   // local time
  std::optional<QByteArray> thumbnail;  // the JPEG thumbnail of an image entry

  // The text after the last "." in lower case; "" without a ".".
  QString extension() const;
  bool isImage() const;
  bool isPdf() const;
  bool isVideo() const;
  bool isAudio() const;
  bool isDocument() const;
  bool isSpreadsheet() const;
  bool isArchive() const;
  // "--" for a directory, else the size in B, KB (one decimal), MB and GB
  // (two decimals).
  QString formattedSize() const;
  // "Just now", "<m>m ago", "<h>h ago", "Yesterday", "<d> days ago", then
  // "dd/MM/yyyy".
  QString formattedDate(const QDateTime& now = QDateTime::currentDateTime()) const;

  // The kind's glyph and colour, the first match of: directory, pdf, image,
  // video, audio, document, spreadsheet, archive, any other file.
  Icon kindIcon() const;
  QColor typeColor() const;

  void setThumbnail(const QByteArray& jpeg);
  // The thumbnail decoded for drawing (empty without one); made once.
  const QImage& thumbnailImage() const;

 private:
  mutable QImage decoded_;
  mutable bool decodedTried_ = false;
};

using FileItemPtr = std::shared_ptr<FileItem>;

}  // namespace vexo
