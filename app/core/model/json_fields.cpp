/*
 * Holds the non-template parts of strict key reading, plus the integer-list conversion for
 * writing. Each typed opt reader goes through present(), which treats a null value like a missing
 * key, then checks the value's type and calls wrongType() on a mismatch. Each req reader wraps its
 * opt counterpart and calls missing() when that yields nothing. Both failure helpers throw a
 * DecodingFailure whose text joins the record name given to the reader with the key.
 */
#include "model/json_fields.h"

namespace vexo::json {

// A key holding JSON null gives nullptr here, the same as a missing key, so optional keys read
// null as absent and required keys fail on it.
const Value* FieldReader::present(const char* key) const {
  const Value* v = o_.find(QLatin1StringView(key));
  return (v && !v->isNull()) ? v : nullptr;
}

bool FieldReader::has(const char* key) const { return present(key) != nullptr; }

// With record "Meta" and key "code" the text is: Meta: required key "code" is missing or null.
void FieldReader::missing(const char* key) const {
  throw DecodingFailure(QStringLiteral("%1: required key \"%2\" is missing or null")
                            .arg(QLatin1String(record_), QLatin1String(key)));
}

void FieldReader::wrongType(const char* key, const char* expected, const Value& got) const {
  throw DecodingFailure(QStringLiteral("%1: \"%2\" must be %3, not %4")
                            .arg(QLatin1String(record_), QLatin1String(key),
                                 QLatin1String(expected),
                                 QLatin1String(Value::typeName(got.type()))));
}

std::optional<qint64> FieldReader::optInt(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  // wrongType() does not return, so toInteger() is reached only for an integer. A number with a
  // fraction is a Double and fails here rather than being truncated.
  if (!v->isInteger()) wrongType(key, "an integer", *v);
  return v->toInteger();
}

std::optional<QString> FieldReader::optString(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isString()) wrongType(key, "a text", *v);
  return v->toString();
}

std::optional<bool> FieldReader::optBool(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isBool()) wrongType(key, "a boolean", *v);
  return v->toBool();
}

std::optional<DateTime> FieldReader::optDate(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isString()) wrongType(key, "an ISO-8601 date text", *v);
  // Text that DateTime::parse rejects gets its own message quoting the text, apart from the
  // wrong-type message.
  std::optional<DateTime> d = DateTime::parse(v->toString());
  if (!d)
    throw DecodingFailure(QStringLiteral("%1: \"%2\" is not an ISO-8601 date: %3")
                              .arg(QLatin1String(record_), QLatin1String(key), v->toString()));
  return d;
}

DateTime FieldReader::reqDate(const char* key) const {
  // optDate() already throws on a wrong type or an unparseable date, so the only case left for
  // missing() is a key that is absent or null.
  std::optional<DateTime> v = optDate(key);
  if (!v) missing(key);
  return *v;
}

std::optional<Object> FieldReader::optObject(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isObject()) wrongType(key, "an object", *v);
  return v->toObject();
}

Object FieldReader::reqObject(const char* key) const {
  std::optional<Object> v = optObject(key);
  if (!v) missing(key);
  return *v;
}

std::optional<Array> FieldReader::optArray(const char* key) const {
  const Value* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isArray()) wrongType(key, "a list", *v);
  return v->toArray();
}

Array FieldReader::reqArray(const char* key) const {
  std::optional<Array> v = optArray(key);
  if (!v) missing(key);
  return *v;
}

// Unlike present(), this keeps a JSON null as it is, and a missing key yields a default Value,
// which is null, so callers cannot tell the two apart.
Value FieldReader::any(const char* key) const {
  const Value* v = o_.find(QLatin1StringView(key));
  return v ? *v : Value();
}

// Stops at the first element that is not an integer and names the list's key. An empty array gives
// an empty list.
QList<qint64> FieldReader::integers(const Array& array, const char* key) const {
  QList<qint64> out;
  for (const Value& element : array) {
    if (!element.isInteger()) wrongType(key, "a list of integers", element);
    out.append(element.toInteger());
  }
  return out;
}

Value FieldWriter::toValue(const QList<qint64>& list) {
  Array out;
  for (qint64 v : list) out.push_back(Value(v));
  return Value(std::move(out));
}

}  // namespace vexo::json
