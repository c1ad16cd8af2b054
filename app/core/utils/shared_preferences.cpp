/*
 * Keeps the preferences as one JSON object in memory, filled from the file by reload() and written
 * whole by save() after each setter, remove and clear. Getters read memory only and give none when
 * the key is missing or holds another JSON type. A failed write is logged and returns false, but
 * the in-memory change stays.
 */
#include "utils/shared_preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QVariant>
#include <cmath>

#include "utils/files/atomic_file.h"
#include "utils/log.h"

namespace vexo {

SharedPreferences& SharedPreferences::instance() {
  static SharedPreferences store;
  return store;
}

SharedPreferences::SharedPreferences() { reload(); }

void SharedPreferences::reload(const QString& path) {
  path_ = path.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                               QStringLiteral("/shared_preferences.json")
                         : path;
  values_ = {};
  QFile file(path_);
  // A missing, unreadable or malformed file leaves the store empty instead of failing.
  if (file.open(QIODevice::ReadOnly)) values_ = QJsonDocument::fromJson(file.readAll()).object();
}

bool SharedPreferences::save() {
  QString error;
  if (!AtomicFile::makeFolders(QFileInfo(path_).absolutePath(), &error) ||
      !AtomicFile::write(path_, QJsonDocument(values_).toJson(QJsonDocument::Compact), &error)) {
    log(lcApp(), QStringLiteral("could not write preferences: ") + error);
    return false;
  }
  return true;
}

std::optional<bool> SharedPreferences::getBool(const QString& key) const {
  const QJsonValue v = values_.value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<qint64> SharedPreferences::getInt(const QString& key) const {
  const QJsonValue v = values_.value(key);
  if (!v.isDouble()) return std::nullopt;
  // An integer in the file reads exactly; a number with a fraction, or out of
  // the 64-bit range, is no integer.
  const QVariant number = v.toVariant();
  if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
  const double d = v.toDouble();
  // A double is refused when it has a fraction or exceeds 2^53, beyond which whole numbers are no
  // longer exact: 3.5 and 1e19 give none, 4.0 gives 4.
  if (std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) return std::nullopt;
  return qint64(d);
}

std::optional<QString> SharedPreferences::getString(const QString& key) const {
  const QJsonValue v = values_.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

bool SharedPreferences::setBool(const QString& key, bool value) {
  values_.insert(key, value);
  return save();
}

bool SharedPreferences::setInt(const QString& key, qint64 value) {
  values_.insert(key, QJsonValue(value));
  return save();
}

bool SharedPreferences::setString(const QString& key, const QString& value) {
  values_.insert(key, value);
  return save();
}

bool SharedPreferences::remove(const QString& key) {
  values_.remove(key);
  return save();
}

bool SharedPreferences::clear() {
  values_ = {};
  return save();
}

}  // namespace vexo
