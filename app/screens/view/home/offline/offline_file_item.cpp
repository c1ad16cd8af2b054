/*
 * Classifies a listed entry by the lower-cased text after the last dot of its name, and from that
 * class picks the card's glyph and colour. Both pickers test the kinds in the same order, so the
 * first match wins and glyph and colour always agree. Size and age texts come from offline_format.
 * The JPEG thumbnail is decoded lazily on the first thumbnailImage call, and the image is kept
 * until setThumbnail stores new bytes.
 */
#include "view/home/offline/offline_file_item.h"

#include <QStringList>

#include "controls/look/palette.h"
#include "utils/offline_format.h"

namespace vexo {

namespace {

// An exact, case-sensitive comparison; every caller passes extension(), which is already lower
// case, so a name ending ".PNG" still matches "png".
bool among(const QString& extension, std::initializer_list<const char*> list) {
  for (const char* item : list)
    if (extension == QLatin1String(item)) return true;
  return false;
}

}  // namespace

FileItem::FileItem(QString path_, QString name_, bool isDirectory_, qint64 size_,
                   QDateTime modified_)
    : path(std::move(path_)),
      name(std::move(name_)),
      isDirectory(isDirectory_),
      size(size_),
      modified(std::move(modified_)) {}

QString FileItem::extension() const {
  // Only the last dot counts: "report.tar.gz" gives "gz" (an archive), ".bashrc" gives "bashrc",
  // and "notes." gives "".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  return name.mid(dot + 1).toLower();
}

bool FileItem::isImage() const {
  return among(extension(), {"jpg", "jpeg", "png", "gif", "webp", "bmp", "tiff"});
}
bool FileItem::isPdf() const { return extension() == QLatin1String("pdf"); }
bool FileItem::isVideo() const { return among(extension(), {"mp4", "mov", "avi", "mkv", "wmv"}); }
bool FileItem::isAudio() const { return among(extension(), {"mp3", "wav", "aac", "flac", "ogg"}); }
bool FileItem::isDocument() const { return among(extension(), {"doc", "docx", "txt", "rtf"}); }
bool FileItem::isSpreadsheet() const { return among(extension(), {"xls", "xlsx", "csv"}); }
bool FileItem::isArchive() const { return among(extension(), {"zip", "rar", "7z", "tar", "gz"}); }

QString FileItem::formattedSize() const {
  // A directory shows "--" whatever its size field holds.
  if (isDirectory) return QStringLiteral("--");
  return offline_format::formatBytes(size, 2);
}

QString FileItem::formattedDate(const QDateTime& now) const {
  return offline_format::ageText(modified, now, QStringLiteral("dd/MM/yyyy"));
}

Icon FileItem::kindIcon() const {
  if (isDirectory) return Icon::folderThin;
  // Pdf is tested before the lists, in the same order as typeColor, so an entry never gets the
  // glyph of one kind and the colour of another.
  if (extension() == QLatin1String("pdf")) return Icon::pdf;
  if (isImage()) return Icon::image;
  if (isVideo()) return Icon::video;
  if (isAudio()) return Icon::audio;
  if (isDocument()) return Icon::document;
  if (isSpreadsheet()) return Icon::tableThin;
  if (isArchive()) return Icon::archive;
  return Icon::file;
}

QColor FileItem::typeColor() const {
  if (isDirectory) return palette::folderIndigo;
  if (extension() == QLatin1String("pdf")) return palette::red500;
  if (isImage()) return palette::amber500;
  if (isVideo()) return palette::pink500;
  if (isAudio()) return palette::cyan500;
  if (isDocument()) return palette::blue500;
  if (isSpreadsheet()) return palette::emerald500;
  if (isArchive()) return palette::violet500;
  return palette::slate500;
}

void FileItem::setThumbnail(const QByteArray& jpeg) {
  thumbnail = jpeg;
  // Clearing the flag and the old image makes the next thumbnailImage decode the new bytes instead
  // of returning the previous picture.
  decodedTried_ = false;
  decoded_ = QImage();
}

const QImage& FileItem::thumbnailImage() const {
  // Decoding is tried once per thumbnail: bytes that are not a valid JPEG leave decoded_ null, and
  // the flag stops further attempts until setThumbnail.
  if (!decodedTried_ && thumbnail) {
    decodedTried_ = true;
    decoded_ = QImage::fromData(*thumbnail, "JPEG");
  }
  // thumbnail is a public field and can be reset directly; this branch drops the stale image so a
  // thumbnail set later is decoded afresh.
  if (!thumbnail) {
    decodedTried_ = false;
    decoded_ = QImage();
  }
  return decoded_;
}

}  // namespace vexo
