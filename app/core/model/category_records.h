#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/date_time.h"
#include "model/json.h"
#include "model/meta.h"

namespace vexo {

// A category of records; both dates are required.
struct CategoryData {
  std::optional<qint64> id;
  std::optional<qint64> doctorId;
  std::optional<QString> title;
  DateTime createdAt;
  DateTime updatedAt;

  static CategoryData fromJson(const json::Object& json);
  json::Object toJson() const;  // "createdAt" before "updatedAt"
  bool operator==(const CategoryData&) const = default;
};

// A named field of a category; both dates are required.
struct CategoryField {
  std::optional<qint64> id;
  std::optional<qint64> categoryId;
  std::optional<QString> title;
  DateTime updatedAt;
  DateTime createdAt;

  static CategoryField fromJson(const json::Object& json);
  json::Object toJson() const;  // "updatedAt" before "createdAt"
  bool operator==(const CategoryField&) const = default;
};

// Replies: "meta" and "data" required.
struct ListCategoryResponseBody {
  Meta meta;
  QList<CategoryData> data;
  static ListCategoryResponseBody fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct AddCategoryResponseBody {
  Meta meta;
  CategoryData data;
  static AddCategoryResponseBody fromJson(const json::Object& json);
  json::Object toJson() const;
};

struct ListCategoryFieldResponse {
  Meta meta;
  QList<CategoryField> data;
  static ListCategoryFieldResponse fromJson(const json::Object& json);
  json::Object toJson() const;
};

// The reply of the edits and deletions of categories and fields: "meta"
// required, "data" kept as read (null when missing).
struct NullResponseBody {
  Meta meta;
  json::Value data;
  static NullResponseBody fromJson(const json::Object& json);
  json::Object toJson() const;
};

// Requests: every key always written.
struct ListCategoryRequestBody {
  qint64 doctorId = 0;
  json::Object toJson() const;
};

struct AddCategoryRequestBody {
  qint64 doctorId = 0;
  QString title;
  json::Object toJson() const;
};

struct EditCategoryRequestBody {
  std::optional<qint64> categoryId;  // null when the category has no id
  QString title;
  json::Object toJson() const;
};

struct DeleteCategoryRequestBody {
  qint64 categoryId = 0;
  json::Object toJson() const;
};

struct ListCategoryFieldRequest {
  std::optional<qint64> categoryId;  // null when the category has no id
  json::Object toJson() const;
};

struct EditCategoryFieldRequestBody {
  std::optional<qint64> categoryFieldId;  // null when the field has no id
  QString title;
  json::Object toJson() const;
};

struct DeleteCategoryFieldRequest {
  qint64 categoryFieldId = 0;
  json::Object toJson() const;
};

}  // namespace vexo
