#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::json {

class Value;
class Object;
using Array = std::vector<Value>;

// One JSON value. Objects keep their keys in insertion order, so a record's
// JSON form is written in exactly the order its fields are listed. Integers
// (a number literal without fraction or exponent that fits 64 bits) are kept
// apart from other numbers, which remember their literal so that a value read
// from a reply is written back unchanged. Values are immutable once built.
class Value {
 public:
  enum class Type { Null, Bool, Integer, Double, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(qint64(i)) {}
  Value(qint64 i) : v_(i) {}
  Value(long i) : v_(qint64(i)) {}
  Value(double d) : v_(Number{d, {}}) {}
  Value(const QString& s) : v_(s) {}
  Value(const char* s) : v_(QString::fromUtf8(s)) {}
  Value(Array a);
  Value(Object o);
  // A number with its literal as it was read.
  static Value number(double d, QByteArray literal);

  Type type() const { return Type(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isDouble() const { return type() == Type::Double; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }

  // Each accessor expects its type (check first); the fallback is returned otherwise.
  bool toBool() const;
  qint64 toInteger() const;
  double toDouble() const;  // integers too
  QString toString() const;
  const Array& toArray() const;
  const Object& toObject() const;
  // The literal of a number read from text (empty for numbers made in code).
  QByteArray numberLiteral() const;

  // Structural equality; object keys compare in order.
  bool operator==(const Value& other) const;

  // The name of the type, for failure messages ("string", "integer", ...).
  static const char* typeName(Type type);

 private:
  struct Number {
    double value;
    QByteArray literal;
  };
  std::variant<std::monostate, bool, qint64, Number, QString, std::shared_ptr<const Array>,
               std::shared_ptr<const Object>>
      v_;
};

// A JSON object whose keys keep the order in which they were inserted.
class Object {
 public:
  using Entry = std::pair<QString, Value>;

  Object() = default;
  Object(std::initializer_list<Entry> entries);

  // Appends `key`, or replaces its value in place when it is already there.
  void insert(QString key, Value value);
  // Room for `count` keys without growing.
  void reserve(qsizetype count);
  // The object of `entries` in their order, where a later duplicate key
  // replaces the earlier one's value in place (as insert() does); takes the
  // vector's storage as it is.
  static Object fromEntries(std::vector<Entry>&& entries);
  bool contains(const QString& key) const { return find(key) != nullptr; }
  // The value of `key`, or nullptr when the key is missing.
  const Value* find(const QString& key) const;
  // The same for a key in Latin-1 (a record's field name), without making a
  // QString of it unless the object is large enough to have a key index.
  const Value* find(QLatin1StringView key) const;
  // The value of `key`, null when missing.
  Value value(const QString& key) const;
  bool isEmpty() const { return entries_.empty(); }
  int size() const { return int(entries_.size()); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const Object& other) const;

 private:
  // Small objects are searched in order; from this size on a key index keeps
  // inserting and finding constant-time.
  static constexpr int kIndexFrom = 16;
  qsizetype indexOf(const QString& key) const;
  // The index slot of `key` (of hash `hash`): the one holding it, or the free
  // one where it goes.
  size_t slotOf(const QString& key, size_t hash) const;
  static size_t hashOf(const QString& key);
  // A slot: the key's hash in the upper half, its position plus one in the lower.
  static quint64 slotValue(size_t hash, size_t position) {
    return (quint64(hash) << 32) | quint64(position + 1);
  }
  static qsizetype positionIn(quint64 slot) { return qsizetype(slot & 0xffffffffu) - 1; }
  void rebuildIndex(size_t slotCount);

  std::vector<Entry> entries_;
  // Open addressing over the keys' hashes, 0 when free; a power of two in
  // size, at most half full. Empty below kIndexFrom.
  std::vector<quint64> index_;
};

// Parses UTF-8 JSON text (RFC 8259; nesting limited to 512 levels) in time
// linear in its length. Throws DecodingFailure when the text is not JSON.
Value parse(const QByteArray& utf8);

// Compact JSON text, keys in their order, non-ASCII characters as UTF-8.
QByteArray write(const Value& value);

// A key name in lower case without "_", "-" and blanks ("X-Api_Key" ->
// "xapikey"): the form in which secret names are recognised.
QString foldedKeyName(QStringView name);

// Whether a key (or a header or query name) can hold a secret: any name with
// "token", "password", "secret", "authoriz", "cookie", "credential",
// "signature" or "session" in it, "auth", or one that ends in "key" or "keys"
// ("apiKey", "private_key", "X-Api-Key"); letter case, "_" and "-" aside.
bool isSecretKey(QStringView name);

// Like write(), but the value of every key that isSecretKey(), at any depth,
// is written as "***". For log lines.
QByteArray writeRedacted(const Value& value);

}  // namespace vexo::json
