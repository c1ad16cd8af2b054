#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/date_time.h"
#include "model/disease.h"
#include "model/json.h"
#include "model/meta.h"

namespace vexo {

// A record of the doctor's (a patient, a research note, a photo event or a
// spreadsheet), as the backend lists it. Every key is optional.
struct ListPatientsResponseDatum {
  std::optional<qint64> id;
  std::optional<QString> nameOfPatient;
  std::optional<QString> phoneOfPatient;
  std::optional<QString> uniqueIdOfPatient;
  std::optional<Disease> disease;             // present only as an object
  std::optional<QString> dateOfRegistration;  // as typed, not parsed
  std::optional<qint64> age;
  std::optional<QString> sex;
  std::optional<QString> avatarUrl;
  std::optional<QString> folderId;
  std::optional<qint64> categoryId;
  json::Value categoryData;  // carried unchanged, whatever it holds
  std::optional<QString> useCase;

  static ListPatientsResponseDatum fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const ListPatientsResponseDatum&) const = default;
};

// The record as the add reply returns it ("disease" is the disease's id here).
struct AddPatientsResponseData {
  std::optional<qint64> id;
  std::optional<qint64> doctorId;
  std::optional<QString> nameOfPatient;
  std::optional<QString> phoneOfPatient;
  std::optional<QString> uniqueIdOfPatient;
  std::optional<qint64> disease;
  std::optional<QString> dateOfRegistration;
  std::optional<qint64> age;
  std::optional<QString> sex;
  std::optional<QString> avatarUrl;
  DateTime updatedAt;  // required
  DateTime createdAt;  // required
  std::optional<QString> folderId;

  static AddPatientsResponseData fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const AddPatientsResponseData&) const = default;
};

// Replies.

// "meta" optional; "data" missing or null gives an empty list.
struct ListPatientsResponse {
  std::optional<Meta> meta;
  QList<ListPatientsResponseDatum> data;
  static ListPatientsResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct AddPatientsResponse {
  Meta meta;
  AddPatientsResponseData data;
  static AddPatientsResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct EditPatientsResponse {
  Meta meta;
  QList<qint64> data;
  static EditPatientsResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct DeletePatientsResponse {
  Meta meta;
  std::optional<qint64> data;
  static DeletePatientsResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// Requests.

struct ListPatientsRequest {
  qint64 doctorId = 0;
  json::Object toJson() const;
};

struct GetPatientsListOfCategoryRequestBody {
  qint64 doctorId = 0;
  std::optional<qint64> categoryId;  // written as null when absent
  json::Object toJson() const;
};

struct DeletePatientsRequest {
  qint64 patientId = 0;
  json::Object toJson() const;
};

// Keys in this order; the optional ones marked "left out" are not written when
// absent, the others are written as null when absent.
struct AddPatientsRequest {
  std::optional<qint64> doctorId;
  std::optional<QString> nameOfPatient;
  std::optional<QString> phoneOfPatient;  // left out
  std::optional<qint64> disease;          // left out; the chosen disease's id
  std::optional<QString> dateOfRegistration;
  std::optional<qint64> age;       // left out
  std::optional<QString> sex;      // left out
  std::optional<QString> useCase;  // "doctor", "personalPhotos", "research", "excel"
  std::optional<QString> avatarUrl;
  std::optional<QString> folderId;
  std::optional<qint64> categoryId;         // left out
  std::optional<json::Array> categoryData;  // left out
  json::Object toJson() const;
};

// Like the add request, without the doctor id and the kind.
struct EditPatientsRequest {
  std::optional<qint64> patientId;  // left out
  std::optional<QString> nameOfPatient;
  std::optional<QString> phoneOfPatient;  // left out
  std::optional<qint64> disease;          // left out
  std::optional<QString> dateOfRegistration;
  std::optional<qint64> age;   // left out
  std::optional<QString> sex;  // left out
  std::optional<QString> avatarUrl;
  std::optional<QString> folderId;
  std::optional<qint64> categoryId;         // left out
  std::optional<json::Array> categoryData;  // left out
  json::Object toJson() const;
};

}  // namespace vexo
