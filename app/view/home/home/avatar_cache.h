#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>

namespace vexo {

// Pictures of records' "avatar_url", fetched once per address while a card
// that shows one is in view, through the app's shared network manager. A
// picture that cannot be had (no answer, not a picture, larger than 5 MiB) is
// remembered as missing and the card keeps its initials.
class AvatarCache : public QObject {
  Q_OBJECT
 public:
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
  QHash<QString, QPixmap> pictures_;
  QSet<QString> requested_;
};

}  // namespace vexo
