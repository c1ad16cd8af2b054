/*
 * Reads and writes the reply status record. Every key is optional when read, and every key is
 * written when absent, as null.
 */
#include "model/meta.h"

#include "model/json_fields.h"

namespace vexo {

Meta Meta::fromJson(const json::Object& json) {
  const json::FieldReader r(json, "Meta");
  Meta m;
  m.code = r.optInt("code");
  m.success = r.optBool("success");
  m.message = r.optString("message");
  return m;
}

json::Object Meta::toJson() const {
  return json::FieldWriter()
      .addOrNull("code", code)
      .addOrNull("success", success)
      .addOrNull("message", message)
      .object();
}

// Fails when "meta" is missing, null or not an object.
Meta readRequiredMeta(const json::FieldReader& reader) {
  return Meta::fromJson(reader.reqObject("meta"));
}

std::optional<Meta> readOptionalMeta(const json::FieldReader& reader) {
  std::optional<json::Object> meta = reader.optObject("meta");
  if (!meta) return std::nullopt;
  return Meta::fromJson(*meta);
}

}  // namespace vexo
