#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/date_time.h"
#include "model/decoding_failure.h"
#include "model/json.h"

namespace vexo::json {

// Strict reading of one record's keys. An optional key that is missing or null
// reads as absent; a required key that is missing or null fails; a value of
// another type always fails (a text where an integer is expected, a number
// with a fraction where an integer is expected, ...). Every failure is a
// DecodingFailure naming the record and the key.
class FieldReader {
 public:
  FieldReader(const Object& object, const char* record) : o_(object), record_(record) {}

  // Present and not null.
  bool has(const char* key) const;

  std::optional<qint64> optInt(const char* key) const;
  std::optional<QString> optString(const char* key) const;
  std::optional<bool> optBool(const char* key) const;
  std::optional<DateTime> optDate(const char* key) const;
  DateTime reqDate(const char* key) const;
  std::optional<Object> optObject(const char* key) const;
  Object reqObject(const char* key) const;
  std::optional<Array> optArray(const char* key) const;
  Array reqArray(const char* key) const;
  // Any value, carried unchanged; null when missing.
  Value any(const char* key) const;

  // A list whose elements must all be objects, each read with `read`.
  template <class T, class Read>
  QList<T> objects(const Array& array, const char* key, Read read) const {
    QList<T> out;
    out.reserve(qsizetype(array.size()));
    for (const Value& element : array) {
      if (!element.isObject()) wrongType(key, "a list of objects", element);
      out.append(read(element.toObject()));
    }
    return out;
  }
  // A list whose elements must all be integers.
  QList<qint64> integers(const Array& array, const char* key) const;

  [[noreturn]] void missing(const char* key) const;
  [[noreturn]] void wrongType(const char* key, const char* expected, const Value& got) const;

 private:
  const Value* present(const char* key) const;
  const Object& o_;
  const char* record_;
};

// Writes a record's keys in the order they are added.
class FieldWriter {
 public:
  // Always written.
  FieldWriter& add(const char* key, Value value) {
    o_.insert(QString::fromLatin1(key), std::move(value));
    return *this;
  }
  // Always written, as null when absent.
  template <class T>
  FieldWriter& addOrNull(const char* key, const std::optional<T>& value) {
    return add(key, value ? toValue(*value) : Value());
  }
  // Left out when absent.
  template <class T>
  FieldWriter& addIfPresent(const char* key, const std::optional<T>& value) {
    if (value) add(key, toValue(*value));
    return *this;
  }
  Object object() const { return o_; }
  Value value() const { return Value(o_); }

  static Value toValue(const DateTime& d) { return Value(d.toIso8601String()); }
  static Value toValue(const QList<qint64>& list);
  template <class T>
  static Value toValue(const T& v) {
    if constexpr (requires { v.toJson(); })
      return Value(v.toJson());
    else
      return Value(v);
  }

 private:
  Object o_;
};

// The JSON form of a list of records.
template <class T>
Value listToJson(const QList<T>& list) {
  Array out;
  out.reserve(size_t(list.size()));
  for (const T& item : list) out.push_back(Value(item.toJson()));
  return Value(std::move(out));
}

}  // namespace vexo::json
