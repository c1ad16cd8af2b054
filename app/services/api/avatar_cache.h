#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace vexo {

// Pictures of records' "avatar_url", fetched once per address through the
// app's request layer while a card that shows one is in view. Only http and
// https addresses are fetched. A picture that cannot be had (no answer within
// 30 s of silence, a status other than 200-299, not a picture, larger than
// 5 MiB) is remembered as missing and the card keeps its initials. Pictures
// are decoded on a worker at the size the cards draw them, cropped square.
// A fetch still on its way when the cache goes is cancelled.
class AvatarCache : public QObject {
  Q_OBJECT
 public:
  // Side of a decoded picture in pixels: twice the 40 px avatar of a card,
  // for sharp high-density screens.
  static constexpr int kPictureSide = 80;
  static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

  explicit AvatarCache(QObject* parent = nullptr);
  // The process's one cache: every visit to home shows what earlier ones
  // fetched. It goes with the application object.
  static AvatarCache* shared();
  // The picture, or a null pixmap (then a fetch starts unless one ran).
  QPixmap picture(const QString& url);

 signals:
  // The fetch of `url` has ended: picture() now gives the picture, or none.
  void arrived(const QString& url);

 private:
  void fetch(const QString& url);

  QHash<QString, QPixmap> pictures_;
  QSet<QString> requested_;
};

}  // namespace vexo
