/*
 * Lets the user pick an image, uploads it under "Patients-Avatar/" in cloud storage and returns
 * its download URL, which is logged with its token masked. uuidV1 names the object, and its time
 * field only moves forward within the process. _guessContentType sets the upload's content type
 * from the object name's extension.
 */
#include "services/storage/image_upload.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>

#include "services/platform/cloud_storage.h"
#include "services/platform/file_dialogs.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo::image_upload {
namespace {

// The download URL with its access token left out, for the log.
QString withoutToken(QString url) {
  // The group keeps "?token=" or "&token=", and only the value up to the next "&" becomes
  // "<hidden>".
  static const QRegularExpression token(QStringLiteral("([?&]token=)[^&]*"));
  return url.replace(token, QStringLiteral("\\1<hidden>"));
}

}  // namespace

QString uuidV1() {
  // 100-nanosecond intervals since 1582-10-15, made unique within the process.
  static std::atomic<quint64> last{0};
  // Milliseconds times 10000 give 100-nanosecond units; the constant moves the count to the epoch
  // named above.
  quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ULL + 0x01B21DD213814000ULL;
  quint64 previous = last.load();
  while (true) {
    // When the clock has not passed the last value handed out, one more than that is used, so two
    // calls in the same millisecond get T and T+1. A failed exchange reloads previous, and the
    // loop retries.
    const quint64 next = now > previous ? now : previous + 1;
    if (last.compare_exchange_weak(previous, next)) {
      now = next;
      break;
    }
  }
  static const quint16 clockSequence = quint16(QRandomGenerator::system()->generate() & 0x3FFF);
  static const quint64 node = (QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFULL) |
                              0x010000000000ULL;  // random node: multicast bit set
  // The 60-bit time is split into its low 32, middle 16 and top 12 bits; 0x1000 marks version 1
  // and 0x80 sets the variant bits of the clock sequence.
  const QUuid uuid(uint(now & 0xFFFFFFFFULL), ushort((now >> 32) & 0xFFFF),
                   ushort(((now >> 48) & 0x0FFF) | 0x1000),
                   uchar(((clockSequence >> 8) & 0x3F) | 0x80), uchar(clockSequence & 0xFF),
                   uchar(node >> 40), uchar(node >> 32), uchar(node >> 24), uchar(node >> 16),
                   uchar(node >> 8), uchar(node));
  return uuid.toString(QUuid::WithoutBraces);
}

QString _guessContentType(const QString& objectName) {
  const QString lower = objectName.toLower();
  if (lower.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
  if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
    return QStringLiteral("image/jpeg");
  if (lower.endsWith(QLatin1String(".webp"))) return QStringLiteral("image/webp");
  if (lower.endsWith(QLatin1String(".heic"))) return QStringLiteral("image/heic");
  if (lower.endsWith(QLatin1String(".bmp"))) return QStringLiteral("image/bmp");
  return QStringLiteral("application/octet-stream");
}

QCoro::Task<std::optional<QString>> uploadProfile(
    std::function<void(const std::optional<QString>&)> callback) {
  const QString uuid = uuidV1();
  std::optional<QString> url;
  try {
    QList<XTypeGroup> groups;
    groups.append(
        XTypeGroup{QStringLiteral("Images"),
                   {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                    QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("bmp")}});
    const std::optional<QString> picked = co_await FileDialogs::openFile(groups);
    if (picked) {
      // The picked file's extension (with its dot) after the last "\" or "/".
      QString baseName = *picked;
      // Cutting after the last "\" and then after the last "/" handles both separators:
      // "C:\pics\face.JPG" gives ".JPG", and the content type is still "image/jpeg" because the
      // check is made in lower case.
      baseName = baseName.mid(baseName.lastIndexOf(QLatin1Char('\\')) + 1);
      baseName = baseName.mid(baseName.lastIndexOf(QLatin1Char('/')) + 1);
      const int dot = baseName.lastIndexOf(QLatin1Char('.'));
      const QString extension = dot < 0 ? QString() : baseName.mid(dot);
      const QString objectName = uuid + extension;
      const QString path = QStringLiteral("Patients-Avatar/") + objectName;
      co_await CloudStorage::putFile(uuid, path, *picked, _guessContentType(objectName), {});
      const QString downloadUrl = co_await CloudStorage::getDownloadUrl(path);
      log(lcStorage(), QStringLiteral("Profile Image URL: ") + withoutToken(downloadUrl));
      url = downloadUrl;
    }
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("uploadProfile error: %1\n").arg(describeFailure(e)));
    url.reset();
  }
  if (callback) callback(url);
  co_return url;
}

}  // namespace vexo::image_upload
