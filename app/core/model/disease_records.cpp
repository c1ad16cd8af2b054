/*
 * Converts the disease request and reply bodies to and from JSON objects. Each reply's fromJson
 * reads "meta" through readRequiredMeta and then decodes "data" in the shape its endpoint uses.
 * That shape is a list of Disease for list, an AddDiseasesResponseData object for add, an array of
 * integers for edit and an optional integer for delete. The add reply's record reads both dates
 * with reqDate, while a listed Disease reads them as optional. Request bodies have only toJson.
 */
#include "model/disease_records.h"

#include "model/json_fields.h"

namespace vexo {

using json::FieldReader;
using json::FieldWriter;

AddDiseasesResponseData AddDiseasesResponseData::fromJson(const json::Object& json) {
  const FieldReader r(json, "AddDiseasesResponseData");
  AddDiseasesResponseData d;
  d.id = r.optInt("id");
  d.doctorId = r.optInt("doctor_id");
  d.title = r.optString("title");
  d.updatedAt = r.reqDate("updatedAt");
  d.createdAt = r.reqDate("createdAt");
  return d;
}

json::Object AddDiseasesResponseData::toJson() const {
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("doctor_id", doctorId)
      .addOrNull("title", title)
      .add("updatedAt", FieldWriter::toValue(updatedAt))
      .add("createdAt", FieldWriter::toValue(createdAt))
      .object();
}

ListDiseasesResponse ListDiseasesResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "ListDiseasesResponse");
  ListDiseasesResponse reply;
  reply.meta = readRequiredMeta(r);
  reply.data = r.objects<Disease>(r.reqArray("data"), "data", &Disease::fromJson);
  return reply;
}

json::Object ListDiseasesResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", json::listToJson(data)).object();
}

AddDiseasesResponse AddDiseasesResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "AddDiseasesResponse");
  AddDiseasesResponse reply;
  reply.meta = readRequiredMeta(r);
  reply.data = AddDiseasesResponseData::fromJson(r.reqObject("data"));
  return reply;
}

json::Object AddDiseasesResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", data.toJson()).object();
}

EditDiseasesResponse EditDiseasesResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "EditDiseasesResponse");
  EditDiseasesResponse reply;
  reply.meta = readRequiredMeta(r);
  // The edit reply's "data" is an array of integers, read by r.integers and written back through
  // FieldWriter::toValue, not a list of diseases.
  reply.data = r.integers(r.reqArray("data"), "data");
  return reply;
}

json::Object EditDiseasesResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", FieldWriter::toValue(data)).object();
}

DeleteDiseasesResponse DeleteDiseasesResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "DeleteDiseasesResponse");
  DeleteDiseasesResponse reply;
  reply.meta = readRequiredMeta(r);
  // optInt leaves data empty when "data" is not an integer value. toJson then writes it back with
  // addOrNull.
  reply.data = r.optInt("data");
  return reply;
}

json::Object DeleteDiseasesResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).addOrNull("data", data).object();
}

json::Object ListDiseasesRequest::toJson() const {
  return FieldWriter().add("doctor_id", doctorId).object();
}

json::Object AddDiseasesRequest::toJson() const {
  return FieldWriter().add("doctor_id", doctorId).add("title", title).object();
}

json::Object EditDiseasesRequest::toJson() const {
  // Unlike EditCategoryRequestBody, the id here is a plain qint64 written with add, so a default
  // request sends "disease_id" as 0.
  return FieldWriter().add("disease_id", diseaseId).add("title", title).object();
}

json::Object DeleteDiseasesRequest::toJson() const {
  return FieldWriter().add("disease_id", diseaseId).object();
}

}  // namespace vexo
