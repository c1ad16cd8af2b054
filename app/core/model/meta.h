#pragma once

#include <QString>
#include <optional>

#include "model/json.h"

namespace vexo {

// The status part of every backend reply, under "meta" beside the payload
// under "data". A reply counts as successful only when "success" is true.
struct Meta {
  std::optional<qint64> code;
  std::optional<bool> success;
  std::optional<QString> message;

  bool succeeded() const { return success.value_or(false); }

  static Meta fromJson(const json::Object& json);
  json::Object toJson() const;
  bool operator==(const Meta&) const = default;
};

namespace json {
class FieldReader;
}
// "meta" of a reply that must have one / may have one.
Meta readRequiredMeta(const json::FieldReader& reader);
std::optional<Meta> readOptionalMeta(const json::FieldReader& reader);

}  // namespace vexo
