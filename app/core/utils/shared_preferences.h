#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace vexo {

// The per-user key-value preferences, kept as one JSON file in the
// application's data folder and written whole on every change. Integers are
// 64-bit and kept exactly (doctor ids above 2^31-1 and 2^53 included).
class SharedPreferences {
 public:
  // The one store of the process, loaded on first use.
  static SharedPreferences& instance();

  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  bool containsKey(const QString& key) const { return values_.contains(key); }
  QStringList keys() const { return values_.keys(); }

  bool setBool(const QString& key, bool value);
  bool setInt(const QString& key, qint64 value);
  bool setString(const QString& key, const QString& value);
  bool remove(const QString& key);
  bool clear();

  QString filePath() const { return path_; }
  // Tests: read the file again (or another one).
  void reload(const QString& path = {});

 private:
  SharedPreferences();
  bool save();
  QString path_;
  QJsonObject values_;
};

namespace prefs {
inline constexpr char kDoctorId[] = "doctorId";
inline constexpr char kLoggedIn[] = "logged_in";
inline constexpr char kUserName[] = "userName";
inline constexpr char kUserProfile[] = "userProfile";
inline constexpr char kDesktopOfflineMode[] = "desktop_offline_mode";
inline constexpr char kCloudSyncPath[] = "cloud_sync_path";
}  // namespace prefs

}  // namespace vexo
