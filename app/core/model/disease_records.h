/*
 * Declares the bodies exchanged with the disease endpoints. Requests hold the ids and title to
 * send. Replies pair a Meta with each endpoint's own data shape. Replies have a static fromJson
 * and a toJson, while requests have only toJson.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/date_time.h"
#include "model/disease.h"
#include "model/json.h"
#include "model/meta.h"

namespace vexo {

// The disease as the add reply returns it; unlike Disease both dates are required.
struct AddDiseasesResponseData {
  std::optional<qint64> id;
  std::optional<qint64> doctorId;
  std::optional<QString> title;
  DateTime updatedAt;
  DateTime createdAt;

  static AddDiseasesResponseData fromJson(const json::Object& json);
  json::Object toJson() const;
  // Defaulted, so every member counts. Two records with equal ids but different titles or dates
  // are unequal, whereas Disease compares ids alone.
  bool operator==(const AddDiseasesResponseData&) const = default;
};

// Replies: "meta" and "data" required.
struct ListDiseasesResponse {
  Meta meta;
  QList<Disease> data;
  static ListDiseasesResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct AddDiseasesResponse {
  Meta meta;
  AddDiseasesResponseData data;
  static AddDiseasesResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct EditDiseasesResponse {
  Meta meta;
  // The ids returned by the edit endpoint, as plain integers.
  QList<qint64> data;
  static EditDiseasesResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// "data" optional here.
struct DeleteDiseasesResponse {
  Meta meta;
  std::optional<qint64> data;
  static DeleteDiseasesResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// Requests: every key always written.
struct ListDiseasesRequest {
  qint64 doctorId = 0;
  json::Object toJson() const;
};

struct AddDiseasesRequest {
  qint64 doctorId = 0;
  QString title;
  json::Object toJson() const;
};

struct EditDiseasesRequest {
  qint64 diseaseId = 0;
  QString title;
  json::Object toJson() const;
};

struct DeleteDiseasesRequest {
  qint64 diseaseId = 0;
  json::Object toJson() const;
};

}  // namespace vexo
