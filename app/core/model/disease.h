#pragma once

#include <QString>
#include <optional>

#include "model/date_time.h"
#include "model/json.h"

namespace vexo {

// A disease of the doctor's library, also nested in a patient record. Two
// diseases are the same disease when their ids are equal (two without an id
// are equal too); the title and the dates do not count.
struct Disease {
  std::optional<qint64> id;
  std::optional<qint64> doctorId;
  std::optional<QString> title;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;

  static Disease fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const Disease& other) const { return id == other.id; }
};

inline size_t qHash(const Disease& disease, size_t seed = 0) {
  return disease.id ? ::qHash(*disease.id, seed) : seed;
}

}  // namespace vexo
