/*
 * Converts patient records, the replies that carry them and the request bodies to and from JSON
 * objects through FieldReader and FieldWriter. Reading is strict per key and throws a
 * DecodingFailure on the first bad key, so no partly read record is returned. Writing follows the
 * order of the FieldWriter chain, which sets the key order of the emitted JSON.
 */
#include "model/patient_records.h"

#include "model/json_fields.h"

namespace vexo {

using json::FieldReader;
using json::FieldWriter;

ListPatientsResponseDatum ListPatientsResponseDatum::fromJson(const json::Object& json) {
  const FieldReader r(json, "ListPatientsResponseDatum");
  ListPatientsResponseDatum d;
  d.id = r.optInt("id");
  d.nameOfPatient = r.optString("name_of_patient");
  d.phoneOfPatient = r.optString("phone_of_patient");
  d.uniqueIdOfPatient = r.optString("unique_id_of_patient");
  // "disease" is kept only as an object. A non-null value of another type, such as the integer id
  // the add reply uses, throws instead of being skipped.
  if (std::optional<json::Object> disease = r.optObject("disease"))
    d.disease = Disease::fromJson(*disease);
  d.dateOfRegistration = r.optString("date_of_registration");
  d.age = r.optInt("age");
  d.sex = r.optString("sex");
  d.avatarUrl = r.optString("avatar_url");
  d.folderId = r.optString("folder_id");
  d.categoryId = r.optInt("category_id");
  // category_data is kept raw, and a missing key becomes a null Value. toJson() writes it with
  // add(), so a record read without the key is written back with "category_data": null.
  d.categoryData = r.any("category_data");
  d.useCase = r.optString("useCase");
  return d;
}

// Every optional key is written, as null when absent, so reading and then writing turns missing
// keys into null keys. The order differs from fromJson(): useCase comes before folder_id here.
json::Object ListPatientsResponseDatum::toJson() const {
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("name_of_patient", nameOfPatient)
      .addOrNull("phone_of_patient", phoneOfPatient)
      .addOrNull("unique_id_of_patient", uniqueIdOfPatient)
      .addOrNull("disease", disease)
      .addOrNull("date_of_registration", dateOfRegistration)
      .addOrNull("age", age)
      .addOrNull("sex", sex)
      .addOrNull("avatar_url", avatarUrl)
      .addOrNull("useCase", useCase)
      .addOrNull("folder_id", folderId)
      .addOrNull("category_id", categoryId)
      .add("category_data", categoryData)
      .object();
}

AddPatientsResponseData AddPatientsResponseData::fromJson(const json::Object& json) {
  const FieldReader r(json, "AddPatientsResponseData");
  AddPatientsResponseData d;
  d.id = r.optInt("id");
  d.doctorId = r.optInt("doctor_id");
  d.nameOfPatient = r.optString("name_of_patient");
  d.phoneOfPatient = r.optString("phone_of_patient");
  d.uniqueIdOfPatient = r.optString("unique_id_of_patient");
  // Here "disease" must be an integer. An object in this key fails the whole reply.
  d.disease = r.optInt("disease");
  d.dateOfRegistration = r.optString("date_of_registration");
  d.age = r.optInt("age");
  d.sex = r.optString("sex");
  d.avatarUrl = r.optString("avatar_url");
  // Both timestamps are required: a missing or null key, or text that is not an ISO-8601 date,
  // makes the add reply fail as a whole.
  d.updatedAt = r.reqDate("updatedAt");
  d.createdAt = r.reqDate("createdAt");
  d.folderId = r.optString("folder_id");
  return d;
}

json::Object AddPatientsResponseData::toJson() const {
  return FieldWriter()
      .addOrNull("id", id)
      .addOrNull("doctor_id", doctorId)
      .addOrNull("name_of_patient", nameOfPatient)
      .addOrNull("phone_of_patient", phoneOfPatient)
      .addOrNull("unique_id_of_patient", uniqueIdOfPatient)
      .addOrNull("disease", disease)
      .addOrNull("date_of_registration", dateOfRegistration)
      .addOrNull("age", age)
      .addOrNull("sex", sex)
      .addOrNull("avatar_url", avatarUrl)
      .add("updatedAt", FieldWriter::toValue(updatedAt))
      .add("createdAt", FieldWriter::toValue(createdAt))
      .addOrNull("folder_id", folderId)
      .object();
}

ListPatientsResponse ListPatientsResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "ListPatientsResponse");
  ListPatientsResponse reply;
  // "meta" may be absent. A missing or null "data" leaves the list empty, and each element must be
  // an object.
  reply.meta = readOptionalMeta(r);
  if (std::optional<json::Array> data = r.optArray("data"))
    reply.data =
        r.objects<ListPatientsResponseDatum>(*data, "data", &ListPatientsResponseDatum::fromJson);
  return reply;
}

json::Object ListPatientsResponse::toJson() const {
  // "meta" is written as null when absent, and "data" is always written as an array, [] when
  // empty.
  return FieldWriter().addOrNull("meta", meta).add("data", json::listToJson(data)).object();
}

AddPatientsResponse AddPatientsResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "AddPatientsResponse");
  AddPatientsResponse reply;
  // "meta" and "data" are both required objects, and "meta" is read first, so a bad "meta" fails
  // before "data" is looked at.
  reply.meta = readRequiredMeta(r);
  reply.data = AddPatientsResponseData::fromJson(r.reqObject("data"));
  return reply;
}

json::Object AddPatientsResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", data.toJson()).object();
}

EditPatientsResponse EditPatientsResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "EditPatientsResponse");
  EditPatientsResponse reply;
  reply.meta = readRequiredMeta(r);
  // "data" must be a list of integers: [3, 4] gives {3, 4}, while [3, "4"] fails on the text
  // element.
  reply.data = r.integers(r.reqArray("data"), "data");
  return reply;
}

json::Object EditPatientsResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).add("data", FieldWriter::toValue(data)).object();
}

DeletePatientsResponse DeletePatientsResponse::fromJson(const json::Object& json) {
  const FieldReader r(json, "DeletePatientsResponse");
  DeletePatientsResponse reply;
  reply.meta = readRequiredMeta(r);
  // A null or missing "data" reads as absent, and toJson() writes it back as null.
  reply.data = r.optInt("data");
  return reply;
}

json::Object DeletePatientsResponse::toJson() const {
  return FieldWriter().add("meta", meta.toJson()).addOrNull("data", data).object();
}

json::Object ListPatientsRequest::toJson() const {
  return FieldWriter().add("doctor_id", doctorId).object();
}

json::Object GetPatientsListOfCategoryRequestBody::toJson() const {
  // category_id is written as null rather than left out, so the key is always sent.
  return FieldWriter().add("doctor_id", doctorId).addOrNull("category_id", categoryId).object();
}

json::Object DeletePatientsRequest::toJson() const {
  return FieldWriter().add("patient_id", patientId).object();
}

// With only doctorId = 7 set, this gives
// {"doctor_id":7,"name_of_patient":null,"date_of_registration":null,"useCase":null,"avatar_url":null,"folder_id":null},
// because addIfPresent keys vanish when absent while addOrNull keys stay as null.
json::Object AddPatientsRequest::toJson() const {
  return FieldWriter()
      .addOrNull("doctor_id", doctorId)
      .addOrNull("name_of_patient", nameOfPatient)
      .addIfPresent("phone_of_patient", phoneOfPatient)
      .addIfPresent("disease", disease)
      .addOrNull("date_of_registration", dateOfRegistration)
      .addIfPresent("age", age)
      .addIfPresent("sex", sex)
      .addOrNull("useCase", useCase)
      .addOrNull("avatar_url", avatarUrl)
      .addOrNull("folder_id", folderId)
      .addIfPresent("category_id", categoryId)
      .addIfPresent("category_data", categoryData)
      .object();
}

// Same rule as the add request, but patient_id is left out when absent, and there is no doctor_id
// or useCase key.
json::Object EditPatientsRequest::toJson() const {
  return FieldWriter()
      .addIfPresent("patient_id", patientId)
      .addOrNull("name_of_patient", nameOfPatient)
      .addIfPresent("phone_of_patient", phoneOfPatient)
      .addIfPresent("disease", disease)
      .addOrNull("date_of_registration", dateOfRegistration)
      .addIfPresent("age", age)
      .addIfPresent("sex", sex)
      .addOrNull("avatar_url", avatarUrl)
      .addOrNull("folder_id", folderId)
      .addIfPresent("category_id", categoryId)
      .addIfPresent("category_data", categoryData)
      .object();
}

}  // namespace vexo
