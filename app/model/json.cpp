/*
 * Parses UTF-8 JSON into immutable Value trees and writes them back as compact text. Value is a
 * variant in which arrays and objects are shared through pointers to const, and doubles keep the
 * literal they were read from. parse() decodes the bytes to UTF-16 and hands them to a
 * recursive-descent Parser, which throws DecodingFailure with a code-unit offset at the first
 * error. write() and writeRedacted() share one recursive writer; the redacted form hides the
 * values of a few credential keys. Object keeps keys in insertion order.
 */
#include "model/json.h"

#include <QLocale>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/decoding_failure.h"

namespace vexo::json {

// ---- Value ---------------------------------------------------------------------

Value::Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
// Containers are held through shared_ptr to const, so copying a Value shares the container rather
// than copying its elements.
Value::Value(Object o) : v_(std::make_shared<const Object>(std::move(o))) {}

// Keeping the literal lets the writer reproduce the parsed text: "1.50" is written back as "1.50",
// not "1.5".
Value Value::number(double d, QByteArray literal) {
  Value v;
  v.v_ = Number{d, std::move(literal)};
  return v;
}

// The accessors never throw; on a type mismatch each returns a default (false, 0, 0.0, a null
// QString or an empty container).
bool Value::toBool() const { return isBool() ? std::get<bool>(v_) : false; }

qint64 Value::toInteger() const { return isInteger() ? std::get<qint64>(v_) : 0; }

// Integers widen: Integer 3 gives 3.0.
double Value::toDouble() const {
  if (isInteger()) return double(std::get<qint64>(v_));
  return isDouble() ? std::get<Number>(v_).value : 0.0;
}

QString Value::toString() const { return isString() ? std::get<QString>(v_) : QString(); }

// A function-local static empty container lets a reference be returned even on a mismatch.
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

// Types must match first, so Integer 1 and Double 1.0 are unequal; doubles compare by value, so
// "1.0" and "1.00" are equal.
bool Value::operator==(const Value& other) const {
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
  for (const Entry& e : entries) insert(e.first, e.second);
}

// Linear scan: a repeated key replaces the value but keeps its first position. Building an object
// of n keys costs O(n²) comparisons.
void Object::insert(const QString& key, Value value) {
  for (Entry& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

const Value* Object::find(const QString& key) const {
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

Value Object::value(const QString& key) const {
  const Value* v = find(key);
  return v ? *v : Value();
}

// Entries compare in order, so objects holding the same keys in a different order are unequal.
bool Object::operator==(const Object& other) const { return entries_ == other.entries_; }

// ---- Parser --------------------------------------------------------------------

namespace {

// Bounds recursion. Each object or array adds one level, so 513 nested brackets fail.
constexpr int kMaxDepth = 512;

class Parser {
 public:
  // s_ is a reference; the text must outlive the Parser, as the local in parse() does.
  explicit Parser(const QString& text) : s_(text), n_(text.size()) {}

  Value document() {
    skipSpace();
    Value v = value(0);
    skipSpace();
    // Trailing content such as "1 2" fails here, at offset 2.
    if (i_ != n_) fail("unexpected text after the value");
    return v;
  }

 private:
  // i_ counts UTF-16 code units of the decoded text, not bytes of the input.
  [[noreturn]] void fail(const char* what) const {
    throw DecodingFailure(
        QStringLiteral("Invalid JSON at offset %1: %2").arg(i_).arg(QString::fromLatin1(what)));
  }

  void skipSpace() {
    while (i_ < n_) {
      const char16_t c = s_[i_].unicode();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++i_;
    }
  }

  // On a mismatch i_ is left unchanged, so the next word can be tried from the same place.
  bool literal(const char* word) {
    qsizetype j = i_;
    for (const char* p = word; *p; ++p, ++j)
      if (j >= n_ || s_[j].unicode() != char16_t(*p)) return false;
    i_ = j;
    return true;
  }

  Value value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    if (i_ >= n_) fail("unexpected end of text");
    const char16_t c = s_[i_].unicode();
    if (c == '{') return object(depth + 1);
    if (c == '[') return array(depth + 1);
    if (c == '"') return Value(string());
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (literal("true")) return Value(true);
    if (literal("false")) return Value(false);
    if (literal("null")) return Value();
    // fail() is [[noreturn]], so no value is returned here.
    fail("unexpected character");
  }

  Value object(int depth) {
    ++i_;  // {
    Object o;
    skipSpace();
    // An empty object is handled before the loop because the loop requires a key. As a result,
    // "{,}" and a trailing comma as in {"a":1,} fail with "expected a key".
    if (i_ < n_ && s_[i_] == QLatin1Char('}')) {
      ++i_;
      return Value(std::move(o));
    }
    for (;;) {
      skipSpace();
      if (i_ >= n_ || s_[i_] != QLatin1Char('"')) fail("expected a key");
      QString key = string();
      skipSpace();
      if (i_ >= n_ || s_[i_] != QLatin1Char(':')) fail("expected ':'");
      ++i_;
      skipSpace();
      // With duplicate keys the later value wins.
      o.insert(key, value(depth));
      skipSpace();
      if (i_ >= n_) fail("unexpected end of text");
      if (s_[i_] == QLatin1Char(',')) {
        ++i_;
        continue;
      }
      if (s_[i_] == QLatin1Char('}')) {
        ++i_;
        return Value(std::move(o));
      }
      fail("expected ',' or '}'");
    }
  }

  Value array(int depth) {
    ++i_;  // [
    Array a;
    skipSpace();
    // There is no trailing-comma case: "[1,]" reaches value() at "]" and fails with "unexpected
    // character".
    if (i_ < n_ && s_[i_] == QLatin1Char(']')) {
      ++i_;
      return Value(std::move(a));
    }
    for (;;) {
      skipSpace();
      a.push_back(value(depth));
      skipSpace();
      if (i_ >= n_) fail("unexpected end of text");
      if (s_[i_] == QLatin1Char(',')) {
        ++i_;
        continue;
      }
      if (s_[i_] == QLatin1Char(']')) {
        ++i_;
        return Value(std::move(a));
      }
      fail("expected ',' or ']'");
    }
  }

  // Reads exactly four hex digits: "00e9" gives ((0*16+0)*16+14)*16+9 = 233.
  int hex4() {
    if (n_ - i_ < 4) fail("bad \\u escape");
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const char16_t c = s_[i_ + k].unicode();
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
    i_ += 4;
    return v;
  }

  QString string() {
    ++i_;  // opening quote
    QString out;
    for (;;) {
      if (i_ >= n_) fail("unterminated string");
      const char16_t c = s_[i_].unicode();
      if (c == '"') {
        ++i_;
        return out;
      }
      // Raw control characters must be escaped inside strings.
      if (c < 0x20) fail("control character in string");
      if (c != '\\') {
        out.append(QChar(c));
        ++i_;
        continue;
      }
      ++i_;
      if (i_ >= n_) fail("unterminated string");
      const char16_t e = s_[i_].unicode();
      ++i_;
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
          fail("bad escape");
      }
    }
  }

  bool digit() const { return i_ < n_ && s_[i_] >= QLatin1Char('0') && s_[i_] <= QLatin1Char('9'); }

  Value number() {
    const qsizetype start = i_;
    bool integral = true;
    if (s_[i_] == QLatin1Char('-')) ++i_;
    if (!digit()) fail("bad number");
    // A leading zero stands alone: in "012" only "0" is consumed, and the "1" then fails as
    // unexpected text or as a missing ',' inside a container.
    if (s_[i_] == QLatin1Char('0')) {
      ++i_;
    } else {
      while (digit()) ++i_;
    }
    if (i_ < n_ && s_[i_] == QLatin1Char('.')) {
      integral = false;
      ++i_;
      if (!digit()) fail("bad number");
      while (digit()) ++i_;
    }
    if (i_ < n_ && (s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E'))) {
      integral = false;
      ++i_;
      if (i_ < n_ && (s_[i_] == QLatin1Char('+') || s_[i_] == QLatin1Char('-'))) ++i_;
      if (!digit()) fail("bad number");
      while (digit()) ++i_;
    }
    // The span holds only ASCII digits, signs, '.' and 'e', so toLatin1 loses nothing.
    const QByteArray literal = s_.mid(start, i_ - start).toLatin1();
    // An integral literal that overflows qint64, such as "9223372036854775808", fails toLongLong
    // and becomes a double that keeps its literal. "-0" becomes Integer 0 and loses its sign.
    if (integral) {
      bool ok = false;
      const qint64 v = literal.toLongLong(&ok, 10);
      if (ok) return Value(v);
    }
    bool ok = false;
    const double d = literal.toDouble(&ok);
    // Out of range literals ("1e999") give an infinity; keep the literal anyway.
    return Value::number(ok ? d : (literal.startsWith('-') ? -HUGE_VAL : HUGE_VAL), literal);
  }

  const QString& s_;
  const qsizetype n_;
  qsizetype i_ = 0;
};

// ---- Writer --------------------------------------------------------------------

void writeString(const QString& s, QByteArray& out) {
  out.append('"');
  // Plain characters are gathered and converted to UTF-8 in runs; flush() runs before every escape
  // so output order is kept.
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
    // A valid surrogate pair passes through whole, so toUtf8 encodes it as one four-byte code
    // point.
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

// Matching is exact and case-sensitive.
bool isRedactedKey(const QString& key) {
  return key == QLatin1String("token") || key == QLatin1String("password") ||
         key == QLatin1String("id_token");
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
      const QByteArray literal = v.numberLiteral();
      // A parsed double always has its literal, so a parsed "1e999" is written back as 1e999. Only
      // a double without a literal that is not finite becomes null, since JSON has no infinity.
      if (!literal.isEmpty()) {
        out.append(literal);
      } else if (!std::isfinite(v.toDouble())) {
        out.append("null");
      } else {
        // The shortest form that reads back to the same double, e.g. "0.1".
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
        // redact is passed down the recursion, so these keys are hidden at any depth. A whole
        // array or object under such a key becomes "***"; a null stays null.
        if (redact && isRedactedKey(key) && !e.isNull())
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

Value parse(const QByteArray& utf8) {
  // Stateless: hasError() reports any invalid sequence found within this single call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(utf8);
  if (decoder.hasError())
    throw DecodingFailure(QStringLiteral("Invalid JSON: the text is not UTF-8"));
  // Any syntax error throws; no partial value is returned.
  return Parser(text).document();
}

QByteArray write(const Value& value) {
  QByteArray out;
  writeValue(value, out, false);
  return out;
}

QByteArray writeRedacted(const Value& value) {
  QByteArray out;
  writeValue(value, out, true);
  return out;
}

}  // namespace vexo::json
