/*
 * Implements the JSON value model, a recursive descent parser and two writers. Value holds one
 * alternative of a variant, and arrays and objects sit behind a shared_ptr to const, so copying a
 * Value shares the container. Object keeps its entries in insertion order in a vector. From
 * kIndexFrom entries on, it adds an open-addressing index of 64-bit slots that pair the key's
 * 32-bit hash, in the upper half, with the entry's position. parse throws DecodingFailure on any
 * bad input. writeRedacted differs from write only in masking values under keys that isSecretKey
 * matches.
 */
#include "model/json.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "model/decoding_failure.h"

namespace vexo::json {

// ---- Value ---------------------------------------------------------------------

Value::Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
Value::Value(Object o) : v_(std::make_shared<const Object>(std::move(o))) {}

// The literal text is kept beside the double so that writeValue can reproduce the number as it was
// read. For example, "1.10" is written back as 1.10, not 1.1.
Value Value::number(double d, QByteArray literal) {
  Value v;
  v.v_ = Number{d, std::move(literal)};
  return v;
}

// The accessors never fail: on a type mismatch they return the zero value of their type (false, 0,
// 0.0, an empty string).
bool Value::toBool() const { return isBool() ? std::get<bool>(v_) : false; }

qint64 Value::toInteger() const { return isInteger() ? std::get<qint64>(v_) : 0; }

double Value::toDouble() const {
  if (isInteger()) return double(std::get<qint64>(v_));
  return isDouble() ? std::get<Number>(v_).value : 0.0;
}

QString Value::toString() const { return isString() ? std::get<QString>(v_) : QString(); }

// A mismatch returns a function-local static empty container, so the returned reference stays
// valid after the call.
const Array& Value::toArray() const {
  static const Array empty;
  return isArray() ? *std::get<std::shared_ptr<const Array>>(v_) : empty;
}

const Object& Value::toObject() const {
  static const Object empty;
  return isObject() ? *std::get<std::shared_ptr<const Object>>(v_) : empty;
}

QByteArray Value::numberLiteral() const {
  return isDouble() ? std::get<Number>(v_).literal : QByteArray();
}

bool Value::operator==(const Value& other) const {
  // Values of different types are never equal, so the integer 1 and the double 1.0 compare
  // unequal. Two doubles compare by value, so 1.0 and 1.00 are equal.
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Null:
      return true;
    case Type::Bool:
      return toBool() == other.toBool();
    case Type::Integer:
      return toInteger() == other.toInteger();
    case Type::Double:
      return toDouble() == other.toDouble();
    case Type::String:
      return toString() == other.toString();
    case Type::Array:
      return toArray() == other.toArray();
    case Type::Object:
      return toObject() == other.toObject();
  }
  return false;
}

const char* Value::typeName(Type type) {
  switch (type) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return "boolean";
    case Type::Integer:
      return "integer";
    case Type::Double:
      return "number with a fraction";
    case Type::String:
      return "string";
    case Type::Array:
      return "list";
    case Type::Object:
      return "object";
  }
  return "?";
}

// ---- Object --------------------------------------------------------------------

Object::Object(std::initializer_list<Entry> entries) {
  // A repeated key replaces the earlier value but keeps the first position.
  for (const Entry& e : entries) insert(e.first, e.second);
}

size_t Object::hashOf(const QString& key) {
  // The hash is cut to 32 bits so it fits the upper half of a slot. With the global seed, the
  // values can differ between processes.
  return qHash(key, QHashSeed::globalSeed()) & 0xffffffffu;
}

// Probes linearly from hash & mask and returns the slot holding the key, or the first empty slot
// where it would go. The key string is compared only when a slot's upper 32 bits equal the hash.
// The loop ends because insert keeps the table at most half full.
size_t Object::slotOf(const QString& key, size_t hash) const {
  const size_t mask = index_.size() - 1;
  const quint64 tag = quint64(hash) << 32;
  size_t i = hash & mask;
  while (const quint64 slot = index_[i]) {
    if ((slot & ~quint64(0xffffffffu)) == tag && entries_[size_t(positionIn(slot))].first == key)
      return i;
    i = (i + 1) & mask;
  }
  return i;
}

// Reinserts every entry by position. The keys are already distinct, so only the first free slot is
// sought and no key is compared.
void Object::rebuildIndex(size_t slotCount) {
  index_.assign(slotCount, 0);
  const size_t mask = slotCount - 1;
  for (size_t at = 0; at < entries_.size(); ++at) {
    const size_t hash = hashOf(entries_[at].first);
    size_t i = hash & mask;
    while (index_[i]) i = (i + 1) & mask;
    index_[i] = slotValue(hash, at);
  }
}

qsizetype Object::indexOf(const QString& key) const {
  // With an index, the lookup is one probe sequence. Below kIndexFrom entries there is no index,
  // and the loop below scans the entries in order.
  if (!index_.empty()) {
    const quint64 slot = index_[slotOf(key, hashOf(key))];
    return slot ? positionIn(slot) : -1;
  }
  for (qsizetype i = 0; i < qsizetype(entries_.size()); ++i)
    if (entries_[size_t(i)].first == key) return i;
  return -1;
}

void Object::insert(QString key, Value value) {
  // With an index, an existing key has its value replaced in place, and a new key is appended and
  // indexed. The table doubles once entries would exceed half of it. For example, with 32 slots,
  // the 17th entry gives 34 > 32 and the table is rebuilt with 64 slots.
  if (!index_.empty()) {
    const size_t hash = hashOf(key);
    const size_t i = slotOf(key, hash);
    if (const quint64 slot = index_[i]) {
      entries_[size_t(positionIn(slot))].second = std::move(value);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    index_[i] = slotValue(hash, entries_.size() - 1);
    if (entries_.size() * 2 > index_.size()) rebuildIndex(index_.size() * 2);
    return;
  }
  const qsizetype at = indexOf(key);
  if (at >= 0) {
    entries_[size_t(at)].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // The append that brings the count to kIndexFrom builds the first index, with four times
  // kIndexFrom slots.
  if (entries_.size() >= size_t(kIndexFrom)) rebuildIndex(size_t(kIndexFrom) * 4);
}

Object Object::fromEntries(std::vector<Entry>&& entries) {
  Object o;
  // The vector is always left empty. Short inputs go through insert one by one, while long ones
  // reuse the vector's storage.
  if (entries.size() < size_t(kIndexFrom)) {
    o.reserve(qsizetype(entries.size()));
    for (Entry& e : entries) o.insert(std::move(e.first), std::move(e.second));
    entries.clear();
    return o;
  }
  // Compacted in place: each key keeps its first position and its last value.
  o.entries_ = std::move(entries);
  entries.clear();
  // The slot count is the smallest doubling of kIndexFrom * 4 that is at least twice the entry
  // count, so the table starts at most half full.
  size_t slotCount = size_t(kIndexFrom) * 4;
  while (slotCount < o.entries_.size() * 2) slotCount *= 2;
  o.index_.assign(slotCount, 0);
  size_t kept = 0;
  // read walks every entry, and kept counts distinct keys. A repeated key moves its value onto the
  // first occurrence and is dropped, and later entries slide down to position kept. For example,
  // the keys a, b, a become a (holding the second value) and b, with a size of 2.
  for (size_t read = 0; read < o.entries_.size(); ++read) {
    const size_t hash = hashOf(o.entries_[read].first);
    const size_t i = o.slotOf(o.entries_[read].first, hash);
    if (const quint64 slot = o.index_[i]) {
      o.entries_[size_t(positionIn(slot))].second = std::move(o.entries_[read].second);
      continue;
    }
    if (kept != read) o.entries_[kept] = std::move(o.entries_[read]);
    o.index_[i] = slotValue(hash, kept++);
  }
  o.entries_.resize(kept);
  return o;
}

// reserve only grows. An index is built only once count reaches kIndexFrom, and an existing larger
// index is kept.
void Object::reserve(qsizetype count) {
  entries_.reserve(size_t(count));
  if (count < kIndexFrom) return;
  size_t slotCount = size_t(kIndexFrom) * 4;
  while (slotCount < size_t(count) * 2) slotCount *= 2;
  if (slotCount > index_.size()) rebuildIndex(slotCount);
}

const Value* Object::find(const QString& key) const {
  const qsizetype at = indexOf(key);
  return at >= 0 ? &entries_[size_t(at)].second : nullptr;
}

const Value* Object::find(QLatin1StringView key) const {
  // With an index, the key is converted because hashing needs a QString. The linear path compares
  // the Latin-1 view directly, without building one.
  if (!index_.empty()) return find(QString(key));
  for (const Entry& entry : entries_)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

// A missing key gives a null Value, just like an explicit null. Use find to tell the two apart.
Value Object::value(const QString& key) const {
  const Value* v = find(key);
  return v ? *v : Value();
}

bool Object::operator==(const Object& other) const { return entries_ == other.entries_; }

// ---- Parser --------------------------------------------------------------------

namespace {

// Each object or array adds one level in value(), and value() fails past this depth. This bounds
// the recursion on deeply nested input.
constexpr int kMaxDepth = 512;

// The length of the valid UTF-8 sequence at `p` (a byte of 0x80 or more), or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  int length;
  // For example, after E0 the second byte must be A0..BF, which excludes overlong three-byte
  // forms. After ED it must be at most 9F, which excludes the surrogates U+D800..DFFF. After F4 it
  // must be at most 8F, which stays within U+10FFFF. C0, C1 and F5 and above are rejected
  // outright.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return length;
}

[[noreturn]] void notUtf8() {
  throw DecodingFailure(QStringLiteral("Invalid JSON: the text is not UTF-8"));
}

// A recursive descent over the UTF-8 bytes: each byte is looked at a bounded
// number of times, and objects insert through their key index.
class Parser {
 public:
  Parser(const char* data, qsizetype size)
      : begin_(reinterpret_cast<const unsigned char*>(data)), p_(begin_), end_(begin_ + size) {
    // A byte order mark is allowed and skipped.
    if (size >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
  }

  // The text must hold exactly one value, with optional whitespace around it. Anything after that
  // value fails.
  Value document() {
    skipSpace();
    Value v = value(0);
    skipSpace();
    if (p_ != end_) fail("unexpected text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    // Text that is not UTF-8 is reported as such wherever the grammar broke.
    for (const unsigned char* q = begin_; q < end_;) {
      if (*q < 0x80) {
        ++q;
        continue;
      }
      const int length = utf8SequenceLength(q, end_);
      if (!length) notUtf8();
      q += length;
    }
    // The offset counts bytes from begin_, so a skipped byte order mark is included in it.
    throw DecodingFailure(QStringLiteral("Invalid JSON at offset %1: %2")
                              .arg(p_ - begin_)
                              .arg(QString::fromLatin1(what)));
  }

  bool atEnd() const { return p_ >= end_; }
  // peek returns 0 at the end. That byte matches no expected token, so each caller fails with its
  // own message.
  unsigned char peek() const { return p_ < end_ ? *p_ : 0; }

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(const char* word, size_t length) {
    if (size_t(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
    p_ += length;
    return true;
  }

  // depth counts the open containers. object() and array() receive depth + 1 and pass that same
  // depth to each of their members.
  Value value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    if (atEnd()) fail("unexpected end of text");
    const unsigned char c = *p_;
    if (c == '{') return object(depth + 1);
    if (c == '[') return array(depth + 1);
    if (c == '"') return Value(string());
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    // literal matches only the word's own bytes, so "trueX" reads true and leaves X to fail
    // afterwards.
    if (literal("true", 4)) return Value(true);
    if (literal("false", 5)) return Value(false);
    if (literal("null", 4)) return Value();
    fail("unexpected character");
  }

  // Members are gathered on a stack shared by every level and moved into
  // their container once its size is known.
  Value object(int depth) {
    ++p_;  // {
    skipSpace();
    if (peek() == '}') {
      ++p_;
      return Value(Object());
    }
    // members_ is shared by all levels. Nested objects push above base and shrink the stack back
    // before returning, so this level finds its own members from base on.
    const size_t base = members_.size();
    for (;;) {
      skipSpace();
      if (peek() != '"') fail("expected a key");
      QString key = objectKey();
      skipSpace();
      if (peek() != ':') fail("expected ':'");
      ++p_;
      skipSpace();
      Value v = value(depth);
      members_.emplace_back(std::move(key), std::move(v));
      skipSpace();
      if (atEnd()) fail("unexpected end of text");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        break;
      }
      fail("expected ',' or '}'");
    }
    // A large outermost object takes the gathered members' storage whole.
    if (base == 0 && members_.size() >= 64) return Value(Object::fromEntries(std::move(members_)));
    // base is 0 for any object that is not inside another object's members, such as each object of
    // a top-level array. Such an object also takes the fromEntries path at 64 members or more.
    // Otherwise, the members above base move into a reserved Object, where insert lets the last
    // value of a repeated key win.
    Object o;
    o.reserve(qsizetype(members_.size() - base));
    for (size_t i = base; i < members_.size(); ++i)
      o.insert(std::move(members_[i].first), std::move(members_[i].second));
    members_.resize(base);
    return Value(std::move(o));
  }

  Value array(int depth) {
    ++p_;  // [
    skipSpace();
    if (peek() == ']') {
      ++p_;
      return Value(Array());
    }
    // elements_ follows the same stack discipline as members_: nested arrays push above base and
    // shrink back before this level collects its elements.
    const size_t base = elements_.size();
    for (;;) {
      skipSpace();
      Value v = value(depth);
      elements_.push_back(std::move(v));
      skipSpace();
      if (atEnd()) fail("unexpected end of text");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        break;
      }
      fail("expected ',' or ']'");
    }
    Array a(std::make_move_iterator(elements_.begin() + std::ptrdiff_t(base)),
            std::make_move_iterator(elements_.end()));
    elements_.resize(base);
    return Value(std::move(a));
  }

  // Reads exactly four hex digits, in either case. Fewer than four bytes left, or any other
  // character, fails.
  int hex4() {
    if (end_ - p_ < 4) fail("bad \\u escape");
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = p_[k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        fail("bad \\u escape");
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  // Moves past plain characters (valid UTF-8, no quote, backslash or control
  // character); stops at the first other byte or the end.
  void skipPlain() {
    while (p_ < end_) {
      const unsigned char c = *p_;
      if (c >= 0x80) {
        const int length = utf8SequenceLength(p_, end_);
        if (!length) notUtf8();
        p_ += length;
        continue;
      }
      if (c == '"' || c == '\\' || c < 0x20) return;
      ++p_;
    }
  }

  QString string() {
    ++p_;  // opening quote
    const unsigned char* run = p_;
    skipPlain();
    // On this path, skipPlain has already checked the UTF-8 between the quotes, so the whole run
    // converts at once.
    if (p_ < end_ && *p_ == '"') {  // the common case: no escape
      ++p_;
      return QString::fromUtf8(reinterpret_cast<const char*>(run), p_ - 1 - run);
    }
    QString out;
    for (;;) {
      // The plain run before each escape or stop byte is appended before that byte is handled.
      if (p_ > run) out.append(QString::fromUtf8(reinterpret_cast<const char*>(run), p_ - run));
      if (atEnd()) fail("unterminated string");
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return out;
      }
      if (c < 0x20) fail("control character in string");
      ++p_;  // the backslash
      if (atEnd()) fail("unterminated string");
      const unsigned char e = *p_++;
      switch (e) {
        case '"':
          out.append(QLatin1Char('"'));
          break;
        case '\\':
          out.append(QLatin1Char('\\'));
          break;
        case '/':
          out.append(QLatin1Char('/'));
          break;
        case 'b':
          out.append(QChar(0x08));
          break;
        case 'f':
          out.append(QChar(0x0c));
          break;
        case 'n':
          out.append(QLatin1Char('\n'));
          break;
        case 'r':
          out.append(QLatin1Char('\r'));
          break;
        case 't':
          out.append(QLatin1Char('\t'));
          break;
        case 'u':
          out.append(QChar(char16_t(hex4())));
          break;
        default:
          // Steps back so that the reported offset points at the escape letter.
          --p_;
          fail("bad escape");
      }
      run = p_;
      skipPlain();
    }
  }

  // A key: the lists of a reply repeat the same few keys in every record, so
  // short plain keys are shared through a small cache instead of each being
  // made anew.
  QString objectKey() {
    const unsigned char* start = p_ + 1;
    const unsigned char* q = start;
    while (q < end_ && *q != '"' && *q != '\\' && *q >= 0x20 && *q < 0x80) ++q;
    // Only an ASCII key without escapes, closed by a quote and no longer than bytes, uses the
    // cache; any other key goes through string(). A slot is chosen by hash % 64. A hit returns the
    // stored QString, and a miss overwrites the slot. length starts at size_t(-1), so an unused
    // slot never matches, not even for an empty key.
    const size_t length = size_t(q - start);
    if (q >= end_ || *q != '"' || length > sizeof(CachedKey::bytes)) return string();
    size_t hash = length;
    for (const unsigned char* c = start; c < q; ++c) hash = hash * 31 + *c;
    CachedKey& cached = keys_[hash % keys_.size()];
    p_ = q + 1;
    if (cached.length == length && std::memcmp(cached.bytes, start, length) == 0) return cached.key;
    cached.length = length;
    std::memcpy(cached.bytes, start, length);
    cached.key = QString::fromLatin1(reinterpret_cast<const char*>(start), qsizetype(length));
    return cached.key;
  }

  bool digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }

  Value number() {
    const unsigned char* start = p_;
    bool integral = true;
    if (*p_ == '-') ++p_;
    if (!digit()) fail("bad number");
    // A leading 0 takes no more digits. In "01", the number ends at 0 and the 1 then fails as
    // unexpected.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    if (peek() == '.') {
      integral = false;
      ++p_;
      if (!digit()) fail("bad number");
      while (digit()) ++p_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++p_;
      if (peek() == '+' || peek() == '-') ++p_;
      if (!digit()) fail("bad number");
      while (digit()) ++p_;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    // Integral text converts with from_chars. A value past the qint64 range, such as
    // 9223372036854775808, falls through to the double path and keeps its literal.
    if (integral) {
      qint64 v = 0;
      const auto [end, error] = std::from_chars(first, last, v);
      if (error == std::errc() && end == last) return Value(v);
    }
    // Fractions, exponents and integers beyond 64 bits keep their literal.
    const QByteArray literal(first, last - first);
    bool ok = false;
    const double d = literal.toDouble(&ok);
    // Out of range literals ("1e999") give an infinity; keep the literal anyway.
    return Value::number(ok ? d : (literal.startsWith('-') ? -HUGE_VAL : HUGE_VAL), literal);
  }

  const unsigned char* const begin_;
  const unsigned char* p_;
  const unsigned char* const end_;
  std::vector<Object::Entry> members_;
  Array elements_;
  struct CachedKey {
    size_t length = size_t(-1);
    char bytes[40];
    QString key;
  };
  std::array<CachedKey, 64> keys_;
};

// ---- Writer --------------------------------------------------------------------

void writeString(const QString& s, QByteArray& out) {
  out.append('"');
  // Plain characters gather in a QString, which each flush converts to UTF-8 in one step.
  QString plain;
  auto flush = [&] {
    out.append(plain.toUtf8());
    plain.clear();
  };
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    const char* esc = nullptr;
    switch (c) {
      case '"':
        esc = "\\\"";
        break;
      case '\\':
        esc = "\\\\";
        break;
      case '\b':
        esc = "\\b";
        break;
      case '\f':
        esc = "\\f";
        break;
      case '\n':
        esc = "\\n";
        break;
      case '\r':
        esc = "\\r";
        break;
      case '\t':
        esc = "\\t";
        break;
      default:
        break;
    }
    bool loneSurrogate = false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        plain.append(s[i]);
        plain.append(s[i + 1]);
        ++i;
        continue;
      }
      loneSurrogate = true;
    } else if (QChar::isLowSurrogate(c)) {
      loneSurrogate = true;
    }
    if (esc) {
      flush();
      out.append(esc);
    } else if (c < 0x20 || loneSurrogate) {
      flush();
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      out.append(buf);
    } else {
      plain.append(QChar(c));
    }
  }
  flush();
  out.append('"');
}

void writeValue(const Value& v, QByteArray& out, bool redact) {
  switch (v.type()) {
    case Value::Type::Null:
      out.append("null");
      return;
    case Value::Type::Bool:
      out.append(v.toBool() ? "true" : "false");
      return;
    case Value::Type::Integer:
      out.append(QByteArray::number(v.toInteger()));
      return;
    case Value::Type::Double: {
      // A kept literal is written as read. A non-finite double without a literal becomes null. Any
      // other double gets its shortest round-trip form.
      const QByteArray literal = v.numberLiteral();
      if (!literal.isEmpty()) {
        out.append(literal);
      } else if (!std::isfinite(v.toDouble())) {
        out.append("null");
      } else {
        out.append(QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
      }
      return;
    }
    case Value::Type::String:
      writeString(v.toString(), out);
      return;
    case Value::Type::Array: {
      out.append('[');
      bool first = true;
      for (const Value& e : v.toArray()) {
        if (!first) out.append(',');
        first = false;
        writeValue(e, out, redact);
      }
      out.append(']');
      return;
    }
    case Value::Type::Object: {
      out.append('{');
      bool first = true;
      for (const auto& [key, e] : v.toObject()) {
        if (!first) out.append(',');
        first = false;
        writeString(key, out);
        out.append(':');
        // A matched key with a non-null value gets the string "***" whatever the value's type. A
        // null stays null, and values under other keys are still walked with redaction on.
        if (redact && isSecretKey(key) && !e.isNull())
          out.append("\"***\"");
        else
          writeValue(e, out, redact);
      }
      out.append('}');
      return;
    }
  }
}

}  // namespace

// Lowercases and drops "_", "-" and spaces, so "Access-Token" becomes "accesstoken".
QString foldedKeyName(QStringView name) {
  QString folded;
  folded.reserve(name.size());
  for (QChar c : name)
    if (c != QLatin1Char('_') && c != QLatin1Char('-') && c != QLatin1Char(' '))
      folded.append(c.toLower());
  return folded;
}

// Matching works on the folded name. For example, "api_key" folds to "apikey", which ends in
// "key", and "Set-Cookie" contains "cookie".
bool isSecretKey(QStringView name) {
  const QString folded = foldedKeyName(name);
  static const char* const kParts[] = {"token",      "password",  "passwd",  "secret", "authoriz",
                                       "credential", "signature", "session", "cookie"};
  for (const char* part : kParts)
    if (folded.contains(QLatin1String(part))) return true;
  return folded == QLatin1String("auth") || folded.endsWith(QLatin1String("key")) ||
         folded.endsWith(QLatin1String("keys"));
}

// Empty input fails with "unexpected end of text", since value() finds nothing after the
// whitespace.
Value parse(const QByteArray& utf8) { return Parser(utf8.constData(), utf8.size()).document(); }

QByteArray write(const Value& value) {
  QByteArray out;
  writeValue(value, out, false);
  return out;
}

// Produces the same text as write, except that values under keys that isSecretKey matches are
// replaced as described in writeValue.
QByteArray writeRedacted(const Value& value) {
  QByteArray out;
  writeValue(value, out, true);
  return out;
}

}  // namespace vexo::json
