/*
 * Decodes and encodes a Disease through FieldReader and FieldWriter. Unlike the category records,
 * every member here, both dates included, is optional: the dates are read with optDate and written
 * with addOrNull.
 */
#include "model/disease.h"

#include "model/json_fields.h"

namespace vexo {

Disease Disease::fromJson(const json::Object& json) {
  const json::FieldReader r(json, "Disease");
  Disease d;
  d.id = r.optInt("id");
  d.doctorId = r.optInt("doctor_id");
  d.title = r.optString("title");
  d.createdAt = r.optDate("createdAt");
  d.updatedAt = r.optDate("updatedAt");
  return d;
}

json::Object Disease::toJson() const {
  return json::FieldWriter()
      .addOrNull("id", id)
      .addOrNull("doctor_id", doctorId)
      .addOrNull("title", title)
      .addOrNull("createdAt", createdAt)
      .addOrNull("updatedAt", updatedAt)
      .object();
}

}  // namespace vexo
