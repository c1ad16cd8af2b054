/*
 * Loads the settings into one JSON object. It merges the bundle's file, then the user's file, then
 * the VEXO_ environment variables, so each later source overwrites the same keys from earlier
 * ones. value reads strings and numbers as text, and intValue parses that text.
 */
#include "utils/app_settings.h"

#include <ui_engine/ui_channels.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "utils/secret_mask.h"

namespace vexo {
namespace {

void mergeFile(QJsonObject& into, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  // A file that is not a JSON object gives an empty object and adds nothing; an unreadable file is
  // skipped.
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = object.begin(); it != object.end(); ++it) into.insert(it.key(), it.value());
}

}  // namespace

AppSettings& AppSettings::instance() {
  static AppSettings settings;
  return settings;
}

AppSettings::AppSettings() { reload(); }

void AppSettings::reload() {
  // Cleared first, so a key that no source sets any more is gone after a reload.
  values_ = {};
  if (!ui::dataPath().isEmpty())
    mergeFile(values_, ui::dataPath() + QStringLiteral("/settings.json"));
  const QString user = userFile();
  if (!user.isEmpty()) mergeFile(values_, user);
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& name : env.keys()) {
    if (!name.startsWith(QLatin1String("VEXO_"))) continue;
    // The five-letter prefix is cut and the rest lower-cased: VEXO_AI_ORIGIN sets ai_origin,
    // always as text.
    values_.insert(name.mid(5).toLower(), env.value(name));
  }
  // The keys among the settings (the AI service's, the Web API key) are
  // masked wherever they turn up in a log line or a message.
  for (auto it = values_.begin(); it != values_.end(); ++it)
    if (it.value().isString() && secrets::isSecretName(it.key()))
      secrets::remember(it.value().toString());
}

QString AppSettings::userFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/settings.json");
}

QStringList AppSettings::missingServiceSettings() const {
  static const char* const kServices[] = {
      settings_keys::kBackendBaseUrl, settings_keys::kIdentityOrigin, settings_keys::kTokenOrigin,
      settings_keys::kFirebaseApiKey, settings_keys::kStorageOrigin,  settings_keys::kStorageBucket,
      settings_keys::kDatabaseUrl,    settings_keys::kAvatarOrigin,   settings_keys::kAiOrigin,
  };
  QStringList missing;
  for (const char* key : kServices)
    if (value(QString::fromLatin1(key)).trimmed().isEmpty()) missing << QString::fromLatin1(key);
  return missing;
}

QString AppSettings::value(const QString& key, const QString& fallback) const {
  const QJsonValue v = values_.value(key);
  if (v.isString()) return v.toString();
  // A JSON number becomes text, 8080 giving "8080"; booleans, arrays, objects and absent keys give
  // the fallback.
  if (v.isDouble()) return QString::number(v.toDouble());
  return fallback;
}

int AppSettings::intValue(const QString& key, int fallback) const {
  bool ok = false;
  const int v = value(key).toInt(&ok);
  // Text that is not a whole number, such as "80.5" or a missing key's empty text, gives the
  // fallback.
  return ok ? v : fallback;
}

}  // namespace vexo
