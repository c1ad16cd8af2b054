/*
 * Converts the category and category-field records, and the request and reply bodies that carry
 * them, between the structs and JSON objects. Each fromJson builds a FieldReader named after its
 * struct, reads each member through it and returns the filled value. Each toJson chains a
 * FieldWriter and returns its object. Reply bodies read "meta" through readRequiredMeta and then
 * decode "data" with the record decoders, either as one object or as a list. Request bodies have
 * only toJson.
 */
#include "model/category_records.h"

#include "model/json_fields.h"

namespace vexo {

using json::FieldReader;
using json::FieldWriter;

CategoryData CategoryData::fromJson(const json::Object& json) {
  const FieldReader r(json, "CategoryData");
  CategoryData d;
  // The ids and title use the opt readers and the dates use reqDate. Keep this choice in step with
  // toJson, which writes the optionals with addOrNull and the dates with plain add.
  d.id = r.optInt("id");
  d.doctorId = r.optInt("doctor_id");
  d.title = r.optString("title");
  d.createdAt = r.reqDate("createdAt");
  d.updatedAt = r.reqDate("updatedAt");
  return d;
}

json::Object CategoryData::toJson() const {
  // The wire keys mix snake_case ids with camelCase dates. A renamed key has to change here and in
  // fromJson together.
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("doctor_id", doctorId)
      .addOrNull("title", title)
      .add("createdAt", FieldWriter::toValue(createdAt))
      .add("updatedAt", FieldWriter::toValue(updatedAt))
      .object();
}

CategoryField CategoryField::fromJson(const json::Object& json) {
  const FieldReader r(json, "CategoryField");
  CategoryField d;
  d.id = r.optInt("id");
  d.categoryId = r.optInt("category_id");
  d.title = r.optString("title");
  d.updatedAt = r.reqDate("updatedAt");
  d.createdAt = r.reqDate("createdAt");
  return d;
}

json::Object CategoryField::toJson() const {
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("category_id", categoryId)
      .addOrNull("title", title)
      .add("updatedAt", FieldWriter::toValue(updatedAt))
      .add("createdAt", FieldWriter::toValue(createdAt))
      .object();
}

ListCategoryResponseBody ListCategoryResponseBody::fromJson(const json::Object& json) {
  const FieldReader r(json, "ListCategoryResponseBody");
  ListCategoryResponseBody reply;
  reply.meta = readRequiredMeta(r);
  // Each element of the "data" array is decoded by CategoryData::fromJson. The "data" argument
  // names the list for r.objects.
  reply.data = r.objects<CategoryData>(r.reqArray("data"), "data", &CategoryData::fromJson);
  return reply;
}

json::Object ListCategoryResponseBody::toJson() const {
  // json::listToJson turns the list into an array built from each record's own toJson.
  return FieldWriter().add("meta", meta.toJson()).add("data", json::listToJson(data)).object();
}

AddCategoryResponseBody AddCategoryResponseBody::fromJson(const json::Object& json) {
  const FieldReader r(json, "AddCategoryResponseBody");
  AddCategoryResponseBody reply;
  reply.meta = readRequiredMeta(r);
  // Unlike the list reply, "data" here is a single record, taken with reqObject and decoded by
  // CategoryData::fromJson.
  reply.data = CategoryData::fromJson(r.reqObject("data"));
  return reply;
}

json::Object AddCategoryResponseBody::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", data.toJson()).object();
}

ListCategoryFieldResponse ListCategoryFieldResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "ListCategoryFieldResponse");
  ListCategoryFieldResponse reply;
  reply.meta = readRequiredMeta(r);
  reply.data = r.objects<CategoryField>(r.reqArray("data"), "data", &CategoryField::fromJson);
  return reply;
}

json::Object ListCategoryFieldResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", json::listToJson(data)).object();
}

NullResponseBody NullResponseBody::fromJson(const json::Object& json) {
  const FieldReader r(json, "NullResponseBody");
  NullResponseBody reply;
  reply.meta = readRequiredMeta(r);
  // "data" is kept as a raw json::Value from r.any and is not decoded. toJson writes it back as it
  // is.
  reply.data = r.any("data");
  return reply;
}

json::Object NullResponseBody::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", data).object();
}

json::Object ListCategoryRequestBody::toJson() const {
  return FieldWriter().add("doctor_id", doctorId).object();
}

json::Object AddCategoryRequestBody::toJson() const {
  return FieldWriter().add("doctor_id", doctorId).add("title", title).object();
}

json::Object EditCategoryRequestBody::toJson() const {
  // categoryId is optional here, so it goes through addOrNull. DeleteCategoryRequestBody holds a
  // plain qint64 and uses add, so a default delete request sends "category_id" as 0.
  return FieldWriter().addOrNull("category_id", categoryId).add("title", title).object();
}

json::Object DeleteCategoryRequestBody::toJson() const {
  return FieldWriter().add("category_id", categoryId).object();
}

json::Object ListCategoryFieldRequest::toJson() const {
  return FieldWriter().addOrNull("category_id", categoryId).object();
}

json::Object EditCategoryFieldRequestBody::toJson() const {
  // categoryFieldId follows the same rule as the edit of a category: it is optional and written
  // with addOrNull, while the delete request's id defaults to 0 and is always written.
  return FieldWriter().addOrNull("category_field_id", categoryFieldId).add("title", title).object();
}

json::Object DeleteCategoryFieldRequest::toJson() const {
  return FieldWriter().add("category_field_id", categoryFieldId).object();
}

}  // namespace vexo
