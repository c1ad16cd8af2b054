/*
 * Checks folder names typed into the folder dialog and reads a sub-folder's stored colour and date
 * to fill the dialog. readFolderPrefill chooses its source from drive.backend(). In the cloud it
 * reads the realtime database record first, then falls back to the ".keep" object's custom
 * metadata only for the fields still missing. On the device it reads ".meta.json" and then falls
 * back to the ".keep" file's modification time. Text and numeric dates both pass through
 * recordDate and parseIso, so a parsed date comes back in local time.
 */
#include "controls/drive_folder_dialog.h"

#include <ui_engine/ui_app.h>

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "controller/drive_provider.h"
#include "controls/dialog_parts.h"
#include "controls/loading_widget.h"
#include "controls/responsive.h"
#include "services/database/drive_realtime_database.h"
#include "services/platform/cloud_storage.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/hex_to_color.h"
#include "utils/log.h"
#include "utils/record_rules.h"

namespace vexo {

using dialog_parts::uiFont;

namespace {

// An ISO-8601 date-time in local time; none when it does not parse.
std::optional<QDateTime> parseIso(const QString& text) {
  QString value = text.trimmed();
  // A space at index 10, right after the ten characters of the date part, becomes 'T' so that Qt's
  // ISO parser accepts a "date time" form as well.
  if (value.size() > 10 && value.at(10) == QLatin1Char(' ')) value[10] = QLatin1Char('T');
  // The form with milliseconds is tried first, then plain ISO, then a bare date taken as the start
  // of that day.
  QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(value, Qt::ISODate);
  if (!parsed.isValid()) {
    const QDate day = QDate::fromString(value, Qt::ISODate);
    if (day.isValid()) parsed = day.startOfDay();
  }
  if (!parsed.isValid()) return std::nullopt;
  // A value carrying UTC or an offset is converted to local time; one already local is kept as it
  // is.
  return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
}

// The date of a database record: milliseconds since the epoch, or a text.
std::optional<QDateTime> recordDate(const QJsonValue& value) {
  if (value.isDouble()) {
    const double ms = value.toDouble();
    // A fractional number gives no date rather than a truncated one: 1.5 gives none.
    if (std::floor(ms) != ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms));
  }
  if (value.isString()) return parseIso(value.toString());
  return std::nullopt;
}

}  // namespace

// ---- Name rule ---------------------------------------------------------------------

QString folderNameError(const QString& text) {
  // The name is trimmed first, so surrounding spaces neither make a name nor fail the character
  // check.
  const QString name = text.trimmed();
  if (name.isEmpty()) return QStringLiteral("Please enter folder name");
  // Code points below 0x20 and 0x7F (DEL) count as control characters.
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|").contains(c))
      return QStringLiteral("Folder name cannot contain \\ / : * ? \" < > | or control characters");
  }
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("Folder name cannot be \".\" or \"..\"");
  // Then the rule of every name the user gives (a trailing dot, CON, ...).
  return record_rules::entryNameRefusal(name).value_or(QString());
}

// ---- Prefill -----------------------------------------------------------------------

QCoro::Task<FolderPrefill> readFolderPrefill(DriveProvider& drive, QString path) {
  FolderPrefill out;
  const QString trimmed = path.trimmed();
  // A blank path returns both fields empty without reading anything.
  if (trimmed.isEmpty()) co_return out;
  try {
    if (drive.backend() == StorageBackend::cloud) {
      // A throw here goes to the outer catch, so the ".keep" fallback is skipped and both fields
      // stay empty.
      const QJsonValue node = co_await realtime_database::readNode(
          QStringLiteral("folders/") + realtime_database::folderKey(trimmed));
      if (node.isObject()) {
        const QJsonObject record = node.toObject();
        if (record.value(QStringLiteral("folderColor")).isString())
          out.color = record.value(QStringLiteral("folderColor")).toString();
        out.date = recordDate(record.value(QStringLiteral("date")));
        // "modifiedTime" is used only when "date" is absent or does not parse.
        if (!out.date) out.date = recordDate(record.value(QStringLiteral("modifiedTime")));
      }
      // The ".keep" metadata fills only what the record lacked, so values from the record always
      // win.
      if (!out.color || !out.date) {
        // This inner catch logs a failed metadata read and keeps whatever the record gave.
        try {
          const CloudStorageObject keep =
              co_await CloudStorage::getMetadata(trimmed + QStringLiteral("/.keep"));
          if (!out.color && keep.customMetadata.contains(QStringLiteral("folderColor")))
            out.color = keep.customMetadata.value(QStringLiteral("folderColor"));
          if (!out.date && keep.customMetadata.contains(QStringLiteral("date")))
            out.date = parseIso(keep.customMetadata.value(QStringLiteral("date")));
          if (!out.date && keep.customMetadata.contains(QStringLiteral("modifiedTime")))
            out.date = parseIso(keep.customMetadata.value(QStringLiteral("modifiedTime")));
          // The marker's own time, when the folder keeps no date.
          if (!out.date && keep.timeCreated.isValid()) out.date = keep.timeCreated.toLocalTime();
          if (!out.date && keep.updated.isValid()) out.date = keep.updated.toLocalTime();
        } catch (const std::exception& e) {
          log(lcUi(), QStringLiteral("_prefillFromMetadata error: ") + describeFailure(e));
        }
      }
    } else {
      const QString root = drive.deviceRootPath();
      // The throw lands in the outer catch: it is logged and an empty result is returned.
      if (root.isEmpty()) throw Exception(QStringLiteral("Device root not initialized"));
      const QString folder = QDir(root).filePath(trimmed);
      QFile meta(QDir(folder).filePath(QStringLiteral(".meta.json")));
      // A missing or unreadable ".meta.json" leaves both fields empty and falls through to ".keep"
      // for the date.
      if (meta.exists() && meta.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(meta.readAll());
        if (document.isObject()) {
          const QJsonObject object = document.object();
          if (object.value(QStringLiteral("folderColor")).isString())
            out.color = object.value(QStringLiteral("folderColor")).toString();
          // The chosen date: "date", else "modifiedTime", under which this
          // program stores it.
          static const char* const kDateKeys[] = {"date", "modifiedTime"};
          for (const char* key : kDateKeys) {
            if (out.date) break;
            const QJsonValue value = object.value(QLatin1String(key));
            // A non-string value or an unparsable string leaves the date empty, so the next key is
            // tried.
            if (value.isString()) out.date = parseIso(value.toString());
          }
        }
      }
      if (!out.date) {
        const QFileInfo keep(QDir(folder).filePath(QStringLiteral(".keep")));
        // The file's modification time is already local, as every other result is.
        if (keep.exists()) out.date = keep.lastModified();
      }
    }
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("_prefillFromMetadata error: ") + describeFailure(e));
  }
  co_return out;
}

}  // namespace vexo
