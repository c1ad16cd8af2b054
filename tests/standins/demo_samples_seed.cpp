#include "standins/demo_samples_seed.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QSet>

#include "services/storage/desktop_storage_rest.h"
#include "standins/storage_standin.h"

namespace vexo::test {
namespace {

// One sample: the record folder and the sub-folder it goes under, and the file name, which is both
// the file's name in the samples folder and the object name's last segment.
struct Sample {
  const char* record;
  const char* folder;
  const char* file;
  int daysAgo;  // for "modifiedTime": the newest first in the listing
};

// The record folders that get an empty ".keep" marker; the sample table names its records with
// these same strings.
constexpr const char* kRecords[] = {"John Carter", "Insulin Study"};

// The voice note's notes are named after the recording's full name.
constexpr Sample kSamples[] = {
    {"John Carter", "Sample files", "chest_xray_preview.png", 9},
    {"John Carter", "Sample files", "lab_report.pdf", 8},
    {"John Carter", "Sample files", "referral_letter.docx", 7},
    {"John Carter", "Sample files", "medication_list.txt", 6},
    {"John Carter", "Sample files", "visit_note.m4a", 2},
    {"John Carter", "Sample files", "visit_note.m4a.transcript.txt", 2},
    {"John Carter", "Sample files", "visit_note.m4a.summary.md", 2},
    {"John Carter", "Sample files", "exercise_demo.mp4", 4},
    {"John Carter", "Lab results", "blood_panel_2024-02.txt", 12},
    {"John Carter", "Lab results", "lab_report.pdf", 12},
    {"Insulin Study", "Papers", "lab_report.pdf", 20},
    {"Insulin Study", "Papers", "blood_panel_2024-02.txt", 21},
};

// Matches on the extension only, so the file need not exist; an invalid type or the database's
// default type falls back to "application/octet-stream". The database is built once and shared by
// every call.
QString contentTypeOf(const QString& fileName) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  return type.isValid() && !type.isDefault() ? type.name()
                                             : QStringLiteral("application/octet-stream");
}

}  // namespace

// VEXO_SOURCE_ASSETS must expand to a string literal, since it goes straight into QStringLiteral.
QString defaultDemoSamplesFolder() {
  return QStringLiteral(VEXO_SOURCE_ASSETS) + QStringLiteral("/tools/demo_samples");
}

QStringList seedDemoSamples(StorageStandIn& storage, qint64 doctorId,
                            const QString& samplesFolder) {
  // Every sample is checked before anything is written, so a samples folder that lacks even one
  // file leaves storage untouched and yields an empty list.
  for (const Sample& sample : kSamples)
    if (!QFileInfo(samplesFolder + QLatin1Char('/') + QLatin1String(sample.file)).isFile())
      return {};
  QStringList written;
  // The prefix of every object name; for doctor 7, the first marker is "7/John Carter/.keep".
  const QString doctor = QString::number(doctorId) + QLatin1Char('/');
  // A record folder's marker is empty, a sub-folder's one byte (as the drive
  // makes them).
  for (const char* record : kRecords) {
    const QString keep = doctor + QLatin1String(record) + QStringLiteral("/.keep");
    storage.putObject(keep, QByteArray(), QStringLiteral("text/plain"));
    written.append(keep);
  }
  // Several samples share a sub-folder, so the set writes each sub-folder marker once: the twelve
  // samples give three markers.
  QSet<QString> folders;
  for (const Sample& sample : kSamples) {
    const QString folder =
        doctor + QLatin1String(sample.record) + QLatin1Char('/') + QLatin1String(sample.folder);
    if (folders.contains(folder)) continue;
    folders.insert(folder);
    storage.putObject(folder + QStringLiteral("/.keep"), QByteArray(1, '\0'),
                      QStringLiteral("text/plain"));
    written.append(folder + QStringLiteral("/.keep"));
  }
  // Taken once so that all dates count back from the same instant; samples with equal daysAgo get
  // identical times. With daysAgo 9, "modifiedTime" is nine days before now, in ISO form with
  // milliseconds.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const Sample& sample : kSamples) {
    const QString file = QLatin1String(sample.file);
    const QString name = doctor + QLatin1String(sample.record) + QLatin1Char('/') +
                         QLatin1String(sample.folder) + QLatin1Char('/') + file;
    QMap<QString, QString> custom;
    custom.insert(QStringLiteral("modifiedTime"),
                  now.addDays(-sample.daysAgo).toString(Qt::ISODateWithMs));
    // The content type comes from the bare file name, so "lab_report.pdf" gets the same type in
    // both folders it is written to.
    storage.putObjectFile(name, samplesFolder + QLatin1Char('/') + file, contentTypeOf(file),
                          custom);
    written.append(name);
  }
  return written;
}

QStringList seedDemoSpreadsheet(StorageStandIn& storage, qint64 doctorId,
                                const QString& samplesFolder, const QString& origin) {
  // Only this one sample is used here, so only it is checked.
  const QString sample = samplesFolder + QStringLiteral("/chest_xray_preview.png");
  if (!QFileInfo(sample).isFile()) return {};
  // The folder sits directly under the doctor's id, not under a record folder; for doctor 7 it is
  // "7/Lab Results 2024".
  const QString folder = QString::number(doctorId) + QStringLiteral("/Lab Results 2024");
  QStringList written;
  storage.putObject(folder + QStringLiteral("/.keep"), QByteArray(), QStringLiteral("text/plain"));
  written.append(folder + QStringLiteral("/.keep"));

  // As an image cell's upload: the content type of the picked file.
  const QString image = folder + QStringLiteral("/images/img_") +
                        QString::number(QDateTime::currentMSecsSinceEpoch()) +
                        QStringLiteral(".jpg");
  // The name carries the current time in milliseconds, so repeated calls write separate images.
  // The type comes from the PNG source, not from the ".jpg" name.
  storage.putObjectFile(image, sample, contentTypeOf(sample));
  written.append(image);
  // "downloadTokens" is split at commas and only the first entry goes into the URL.
  const QString token = storage.objectMetadata(image)
                            .value(QStringLiteral("downloadTokens"))
                            .toString()
                            .section(QLatin1Char(','), 0, 0);
  // Trailing slashes are trimmed so that "<origin>/" and "<origin>" both give "<origin>/v0/b/..."
  // with a single slash.
  QString base = origin.isEmpty() ? storage.origin() : origin;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The object name goes through encodeComponent before it is placed after "/o/".
  const QString url = base + QStringLiteral("/v0/b/") + storage.bucket() + QStringLiteral("/o/") +
                      DesktopStorageRest::encodeComponent(image) +
                      QStringLiteral("?alt=media&token=") + token;

  // A header row of "name|type" cells, then data rows. Only the Hemoglobin row fills the image
  // column, with the URL; quoting keeps the comma in "5,4" within one cell, and a doubled quote
  // stands for one quote character.
  const QByteArray grid =
      "Test|text,Result|text,Unit|text,Scan|image\n"
      "Hemoglobin,13.8,g/dL," +
      url.toUtf8() +
      "\n"
      "Glucose (fasting),\"5,4\",mmol/L,\n"
      "Cholesterol,4.9,mmol/L,\n"
      "Note,\"Repeat in 3 months, \"\"fasting\"\"\",,\n";
  storage.putObject(folder + QStringLiteral("/data.csv"), grid, QStringLiteral("text/csv"));
  written.append(folder + QStringLiteral("/data.csv"));
  return written;
}

}  // namespace vexo::test
