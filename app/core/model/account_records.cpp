/*
 * Converts the account records to and from JSON objects with FieldReader and FieldWriter. Reading
 * treats each key as optional, except "meta" in the sign-in and deletion replies, which
 * readRequiredMeta requires. The two json::Value fields pass through any() unchanged. Writing uses
 * addOrNull, so an empty optional appears as null, while request bodies always write their keys
 * with add.
 */
#include "model/account_records.h"

#include "model/json_fields.h"

namespace vexo {

using json::FieldReader;
using json::FieldWriter;

SignUpResponseData SignUpResponseData::fromJson(const json::Object& json) {
  const FieldReader r(json, "SignUpResponseData");
  SignUpResponseData d;
  d.id = r.optInt("id");
  d.username = r.optString("username");
  d.password = r.optString("password");
  d.storageType = r.optString("storage_type");
  d.guid = r.any("guid");
  d.googleDrive = r.any("google_drive");
  d.name = r.optString("name");
  d.token = r.optString("token");
  return d;
}

json::Object SignUpResponseData::toJson() const {
  // guid and google_drive are written with add because they are already JSON values, null
  // included.
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("username", username)
      .addOrNull("password", password)
      .addOrNull("name", name)
      .addOrNull("storage_type", storageType)
      .add("guid", guid)
      .add("google_drive", googleDrive)
      .addOrNull("token", token)
      .object();
}

DoctorData DoctorData::fromJson(const json::Object& json) {
  const FieldReader r(json, "DoctorData");
  DoctorData d;
  d.id = r.optInt("id");
  d.username = r.optString("username");
  d.guid = r.optString("guid");
  d.name = r.optString("name");
  d.googleDrive = r.optString("google_drive");
  d.storageType = r.optString("storage_type");
  d.uid = r.optString("uid");
  d.token = r.optString("token");
  return d;
}

json::Object DoctorData::toJson() const {
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("username", username)
      .addOrNull("guid", guid)
      .addOrNull("name", name)
      .addOrNull("google_drive", googleDrive)
      .addOrNull("storage_type", storageType)
      .addOrNull("uid", uid)
      .addOrNull("token", token)
      .object();
}

SignUpResponse SignUpResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "SignUpResponse");
  SignUpResponse reply;
  reply.meta = readRequiredMeta(r);
  // data stays empty unless optObject yields an object under "data".
  if (std::optional<json::Object> data = r.optObject("data"))
    reply.data = SignUpResponseData::fromJson(*data);
  return reply;
}

json::Object SignUpResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).addOrNull("data", data).object();
}

RegisterDoctorDesktopResponse RegisterDoctorDesktopResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "RegisterDoctorDesktopResponse");
  RegisterDoctorDesktopResponse reply;
  // The registration reply reads meta as optional, so a reply without it still parses and toJson
  // writes null for it.
  reply.meta = readOptionalMeta(r);
  if (std::optional<json::Object> data = r.optObject("data"))
    reply.data = DoctorData::fromJson(*data);
  return reply;
}

json::Object RegisterDoctorDesktopResponse::toJson() const {
  // Both keys are written, as null when empty.
  return FieldWriter().addOrNull("meta", meta).addOrNull("data", data).object();
}

DeleteDoctorResponseBody DeleteDoctorResponseBody::fromJson(const json::Object& json) {
  const FieldReader r(json, "DeleteDoctorResponseBody");
  DeleteDoctorResponseBody reply;
  reply.meta = readRequiredMeta(r);
  return reply;
}

json::Object DeleteDoctorResponseBody::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).object();
}

json::Object WindowsLoginRequestBody::toJson() const {
  // The token is written even when empty.
  return FieldWriter().add("id_token", idToken).object();
}

json::Object RegisterDoctorDesktopRequest::toJson() const {
  return FieldWriter().add("id_token", idToken).add("name", name).object();
}

json::Object DeleteAccountRequestBody::toJson() const {
  // confirmDelete defaults to true, so a default-built body sends true.
  return FieldWriter().add("confirm_delete", confirmDelete).object();
}

}  // namespace vexo
