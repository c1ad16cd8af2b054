#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vexo {

// Run-time settings: the outside services' addresses and the cloud project
// options. Read from "settings.json" in the bundle's data folder, then from
// the user's own "settings.json" in the application's configuration folder,
// then from the environment: the key in upper case with the prefix "VEXO_"
// ("backend_base_url" -> VEXO_BACKEND_BASE_URL). Later sources win.
class AppSettings {
 public:
  static AppSettings& instance();

  QString value(const QString& key, const QString& fallback = {}) const;
  int intValue(const QString& key, int fallback) const;

  // The settings that name an outside service (and the identity service's
  // key) which no source sets: the app cannot reach those services. The
  // shipped file leaves them for the practice to set.
  QStringList missingServiceSettings() const;
  // The user's own settings file (it may not exist).
  static QString userFile();

  // Re-reads every source (tests change the environment).
  void reload();

 private:
  AppSettings();
  QJsonObject values_;
};

namespace settings_keys {
inline constexpr char kBackendBaseUrl[] = "backend_base_url";
inline constexpr char kIdentityOrigin[] = "identity_origin";
inline constexpr char kTokenOrigin[] = "token_origin";
inline constexpr char kStorageOrigin[] = "storage_origin";
inline constexpr char kStorageBucket[] = "storage_bucket";
inline constexpr char kDatabaseUrl[] = "database_url";
inline constexpr char kAiOrigin[] = "ai_origin";
inline constexpr char kAvatarOrigin[] = "avatar_origin";
inline constexpr char kAiApiKey[] = "ai_api_key";
inline constexpr char kFirebaseApiKey[] = "firebase_api_key";
inline constexpr char kFirebaseAppId[] = "firebase_app_id";
inline constexpr char kFirebaseMessagingSenderId[] = "firebase_messaging_sender_id";
inline constexpr char kFirebaseProjectId[] = "firebase_project_id";
inline constexpr char kFirebaseAuthDomain[] = "firebase_auth_domain";
inline constexpr char kFirebaseMeasurementId[] = "firebase_measurement_id";
inline constexpr char kWifiSyncPort[] = "wifi_sync_port";
inline constexpr char kWifiSyncCandidates[] = "wifi_sync_candidates";
inline constexpr char kWifiSyncMaxFileMb[] = "wifi_sync_max_file_mb";
inline constexpr char kWifiSyncSlowWindowMs[] = "wifi_sync_slow_window_ms";
inline constexpr char kWifiSyncMinBytesPerSecond[] = "wifi_sync_min_bytes_per_second";
}  // namespace settings_keys

}  // namespace vexo
