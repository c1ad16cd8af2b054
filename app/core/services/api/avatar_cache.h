#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace vexo {

// Pictures of records' "avatar_url", fetched once per address through the
// app's request layer while a card that shows one is in view. Only http and
// https addresses are fetched, and never one of the avatar service (the card
// draws those initials itself, so a patient's name goes nowhere). A picture
// that cannot be had (no answer within 30 s of silence, a status other than
// 200-299, not a picture, larger than 5 MiB) is remembered as missing for the
// run and the card keeps its initials. Pictures are decoded on a worker at
// the size the cards draw them, cropped square. A fetch still on its way when
// the cache goes is cancelled.
//
// Fetched pictures are also kept on disk, in one folder for every cache of
// the user (readable by the user alone): a file a picture, named by the
// SHA-256 of its address, written whole and then renamed into place. The
// disk is looked at before the network. When the folder grows past its cap,
// the pictures used longest ago go first.
class AvatarCache : public QObject {
  Q_OBJECT
 public:
  // Side of a decoded picture in pixels: twice the 40 px avatar of a card,
  // for sharp high-density screens.
  static constexpr int kPictureSide = 80;
  static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;
  static constexpr qint64 kDefaultDiskCapBytes = 32 * 1024 * 1024;

  // A cache over the default disk folder.
  explicit AvatarCache(QObject* parent = nullptr);
  // A cache over `diskFolder` (none when empty), holding at most `diskCapBytes`.
  AvatarCache(QString diskFolder, qint64 diskCapBytes, QObject* parent = nullptr);
  // The process's one cache: every visit to a list shows what earlier ones
  // fetched. It goes with the application object.
  static AvatarCache* shared();

  // "avatars" in the user's cache folder, unless tests chose another.
  static QString defaultDiskFolder();
  static void setDefaultDiskFolder(const QString& folder);
  QString diskFolder() const { return diskFolder_; }
  // The file that keeps the picture of `url` (none without a disk folder).
  QString diskFileFor(const QString& url) const;

  // Whether `url` is fetched at all: http or https, and not the avatar
  // service's.
  static bool isFetchable(const QString& url);
  // The picture, or a null pixmap (then a fetch starts unless one ran).
  QPixmap picture(const QString& url);

 signals:
  // The fetch of `url` has ended: picture() now gives the picture, or none.
  void arrived(const QString& url);

 private:
  void fetch(const QString& url);

  QString diskFolder_;
  qint64 diskCapBytes_;
  QHash<QString, QPixmap> pictures_;
  QSet<QString> requested_;
};

}  // namespace vexo
