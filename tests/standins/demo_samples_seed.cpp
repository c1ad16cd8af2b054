#include "standins/demo_samples_seed.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>

#include "standins/storage_standin.h"

namespace vexo::test {
namespace {

struct Sample {
  const char* folder;
  const char* file;
  int daysAgo;  // for "modifiedTime": the newest first in the listing
};

// The voice note's notes are named after the recording's full name.
constexpr Sample kSamples[] = {
    {"Sample files", "chest_xray_preview.png", 9},
    {"Sample files", "lab_report.pdf", 8},
    {"Sample files", "referral_letter.docx", 7},
    {"Sample files", "medication_list.txt", 6},
    {"Sample files", "visit_note.m4a", 2},
    {"Sample files", "visit_note.m4a.transcript.txt", 2},
    {"Sample files", "visit_note.m4a.summary.md", 2},
    {"Sample files", "exercise_demo.mp4", 4},
    {"Lab results", "blood_panel_2024-02.txt", 12},
    {"Lab results", "lab_report.pdf", 12},
};

QString contentTypeOf(const QString& fileName) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  return type.isValid() && !type.isDefault() ? type.name()
                                             : QStringLiteral("application/octet-stream");
}

}  // namespace

QString defaultDemoSamplesFolder() {
  return QStringLiteral(VEXO_SOURCE_ASSETS) + QStringLiteral("/tools/demo_samples");
}

QStringList seedDemoSamples(StorageStandIn& storage, qint64 doctorId,
                            const QString& samplesFolder) {
  for (const Sample& sample : kSamples)
    if (!QFileInfo(samplesFolder + QLatin1Char('/') + QLatin1String(sample.file)).isFile())
      return {};
  const QString record = QString::number(doctorId) + QStringLiteral("/John Carter");
  QStringList written;
  // The record folder's marker is empty, a sub-folder's one byte (as the
  // drive makes them).
  storage.putObject(record + QStringLiteral("/.keep"), QByteArray(), QStringLiteral("text/plain"));
  written.append(record + QStringLiteral("/.keep"));
  for (const char* folder : {"Sample files", "Lab results"}) {
    const QString keep =
        record + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/.keep");
    storage.putObject(keep, QByteArray(1, '\0'), QStringLiteral("text/plain"));
    written.append(keep);
  }
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const Sample& sample : kSamples) {
    const QString file = QLatin1String(sample.file);
    const QString name =
        record + QLatin1Char('/') + QLatin1String(sample.folder) + QLatin1Char('/') + file;
    QMap<QString, QString> custom;
    custom.insert(QStringLiteral("modifiedTime"),
                  now.addDays(-sample.daysAgo).toString(Qt::ISODateWithMs));
    storage.putObjectFile(name, samplesFolder + QLatin1Char('/') + file, contentTypeOf(file),
                          custom);
    written.append(name);
  }
  return written;
}

}  // namespace vexo::test
