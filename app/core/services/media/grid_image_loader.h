#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vexo {

// The pictures of a spreadsheet's image cells, from the texts the cells hold.
//
// A cell's text comes from a grid file that may have been written elsewhere
// (another computer, a copy from the cloud, another program), so it is judged
// before anything is read:
//   - "http://" or "https://" with a host: fetched through the app's request
//     layer (at most kMaxWebBytes, 30 s of silence at most);
//   - "file://" followed by an absolute local path whose real path (links
//     resolved) lies inside one of the allowed folders (the record's folder,
//     the drive's own device tree) and names a file;
//   - anything else (another scheme, a relative path, a network path such as
//     "\\host\share" or "//host/share", "\\?\" and "\\.\" paths, a ".."
//     segment, a link that leads out of the allowed folders, a bare path) is
//     refused at once: no file is opened and no request is sent.
//
// Pictures are decoded on workers at the size they are drawn (a large photo
// is never decoded whole for a small cell) and kept per reference and size
// in a cache of bounded memory. A picture that cannot be had is remembered
// as failed for the life of the loader.
class GridImageLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxWebBytes = 20 * 1024 * 1024;
  static constexpr qint64 kCacheBytes = 96 * 1024 * 1024;
  static constexpr int kSilenceMs = 30000;

  // How a picture meets the size asked for: `cover` fills it exactly,
  // scaled to cover and cropped about the centre; `contain` fits inside it
  // whole, never larger than the picture itself.
  enum class Fit { cover, contain };
  enum class State { loading, loaded, failed };

  struct Picture {
    State state = State::loading;
    QImage image;  // loaded: the picture at the size asked for
  };

  // Where a reference would be read from.
  struct Source {
    enum class Kind { refused, file, web };
    Kind kind = Kind::refused;
    QString filePath;  // file: the real path to open
    QUrl url;          // web
  };

  // `allowedFolders`: the local folders pictures may be read from (each
  // judged by its real path when a reference is judged).
  explicit GridImageLoader(QStringList allowedFolders, QObject* parent = nullptr);
  ~GridImageLoader() override;

  const QStringList& allowedFolders() const { return allowedFolders_; }

  static Source sourceOf(const QString& reference, const QStringList& allowedFolders);
  Source sourceOf(const QString& reference) const { return sourceOf(reference, allowedFolders_); }

  // The picture of `reference` at `pixels` (device pixels); a load starts
  // when it is neither cached nor on its way, and pictureReady says when it
  // ended. A refused reference is failed at once.
  Picture picture(const QString& reference, QSize pixels, Fit fit = Fit::cover);

  // Loads that have not ended yet.
  int pendingCount() const { return int(loading_.size()); }

  // Decodes a picture from a file or bytes at `pixels` (also for tests).
  static QImage decodeFile(const QString& path, QSize pixels, Fit fit);
  static QImage decodeBytes(const QByteArray& bytes, QSize pixels, Fit fit);

 signals:
  // A load of `reference` ended (loaded or failed).
  void pictureReady(const QString& reference);

 private:
  struct Wanted {
    QString key;
    QSize pixels;
    Fit fit;
  };
  static QString keyOf(const QString& reference, QSize pixels, Fit fit);
  void loadFile(QString reference, QString key, QString path, QSize pixels, Fit fit);
  void fetch(QString reference, QUrl url);
  void finish(const QString& reference, const QString& key, const QImage& image);

  QStringList allowedFolders_;
  QCache<QString, QImage> images_;
  QSet<QString> failed_;
  QSet<QString> loading_;
  // Web pictures on their way: the reference and the sizes waiting for it.
  QHash<QString, QList<Wanted>> fetching_;
};

}  // namespace vexo
