#pragma once

#include <QString>
#include <optional>

#include "model/json.h"
#include "model/meta.h"

namespace vexo {

// The signed-in doctor of a sign-in reply. Every key is optional. Its JSON form
// holds the server token and a password field: log it only through
// json::writeRedacted.
struct SignUpResponseData {
  std::optional<qint64> id;
  std::optional<QString> username;
  std::optional<QString> password;
  std::optional<QString> storageType;
  json::Value guid;         // carried unchanged
  json::Value googleDrive;  // carried unchanged
  std::optional<QString> name;
  std::optional<QString> token;

  static SignUpResponseData fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const SignUpResponseData&) const = default;
};

// The registered doctor of a sign-up reply. Every key is optional and, but for
// "id", a text.
struct DoctorData {
  std::optional<qint64> id;
  std::optional<QString> username;
  std::optional<QString> guid;
  std::optional<QString> name;
  std::optional<QString> googleDrive;
  std::optional<QString> storageType;
  std::optional<QString> uid;
  std::optional<QString> token;

  static DoctorData fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const DoctorData&) const = default;
};

// The reply to the sign-in: "meta" required, "data" optional.
struct SignUpResponse {
  Meta meta;
  std::optional<SignUpResponseData> data;
  static SignUpResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// The reply to the registration: both optional.
struct RegisterDoctorDesktopResponse {
  std::optional<Meta> meta;
  std::optional<DoctorData> data;
  static RegisterDoctorDesktopResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// The reply to the account deletion: "meta" required, nothing else is read.
struct DeleteDoctorResponseBody {
  Meta meta;
  static DeleteDoctorResponseBody fromJson(const json::Object& json);
  json::Object toJson() const;
};

// Requests: every key always written.
struct WindowsLoginRequestBody {
  QString idToken;
  json::Object toJson() const;
};

struct RegisterDoctorDesktopRequest {
  QString idToken;
  QString name;
  json::Object toJson() const;
};

struct DeleteAccountRequestBody {
  bool confirmDelete = true;
  json::Object toJson() const;
};

}  // namespace vexo
