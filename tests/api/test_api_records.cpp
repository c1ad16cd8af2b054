// The backend's records: strict reading, JSON forms in their key order, and
// the JSON text they are read from and written as.
#include <QTest>
#include <functional>

#include "model/account_records.h"
#include "model/category_records.h"
#include "model/date_time.h"
#include "model/decoding_failure.h"
#include "model/disease_records.h"
#include "model/json.h"
#include "model/json_fields.h"
#include "model/patient_records.h"
#include "model/use_case.h"
#include "services/api/network_manager.h"

using namespace vexo;

// Qt Test runs every private slot as a test function. A slot whose name ends in "_data" fills a
// table of rows for the slot of the same name without that suffix. QtTest calls the data slot
// first, then runs the test slot once for each row it added.
class ApiRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void jsonText_data();
  void jsonText();
  void largeObjectsKeepTheirOrder();

  void patientRecords_data();
  void patientRecords();

  void libraryRecords_data();
  void libraryRecords();

  void accountRecords_data();
  void accountRecords();

  void requestBodies_data();
  void requestBodies();

  void diseasesAreEqualByIdAlone();

  void useCaseFromText_data();
  void useCaseFromText();

  void dateTimeForms_data();
  void dateTimeForms();

  void recordsReadBackTheirOwnForm();
};

namespace {

// Reads `input` as the named reply record and gives its JSON form, or throws.
QByteArray decodeAndWrite(const QString& record, const QByteArray& input) {
  using Decoder = std::function<json::Object(const json::Object&)>;
  // Built once, on the first call. Each entry reads the object with the record's fromJson and at
  // once writes it back with toJson. The bytes a row compares therefore show both what reading
  // accepted and the key order and value forms that writing uses.
  static const QHash<QString, Decoder> decoders = {
      {"Meta", [](const json::Object& o) { return Meta::fromJson(o).toJson(); }},
      {"ListPatientsResponse",
       [](const json::Object& o) { return ListPatientsResponse::fromJson(o).toJson(); }},
      {"AddPatientsResponse",
       [](const json::Object& o) { return AddPatientsResponse::fromJson(o).toJson(); }},
      {"EditPatientsResponse",
       [](const json::Object& o) { return EditPatientsResponse::fromJson(o).toJson(); }},
      {"DeletePatientsResponse",
       [](const json::Object& o) { return DeletePatientsResponse::fromJson(o).toJson(); }},
      {"ListDiseasesResponse",
       [](const json::Object& o) { return ListDiseasesResponse::fromJson(o).toJson(); }},
      {"AddDiseasesResponse",
       [](const json::Object& o) { return AddDiseasesResponse::fromJson(o).toJson(); }},
      {"EditDiseasesResponse",
       [](const json::Object& o) { return EditDiseasesResponse::fromJson(o).toJson(); }},
      {"DeleteDiseasesResponse",
       [](const json::Object& o) { return DeleteDiseasesResponse::fromJson(o).toJson(); }},
      {"ListCategoryResponseBody",
       [](const json::Object& o) { return ListCategoryResponseBody::fromJson(o).toJson(); }},
      {"AddCategoryResponseBody",
       [](const json::Object& o) { return AddCategoryResponseBody::fromJson(o).toJson(); }},
      {"ListCategoryFieldResponse",
       [](const json::Object& o) { return ListCategoryFieldResponse::fromJson(o).toJson(); }},
      {"NullResponseBody",
       [](const json::Object& o) { return NullResponseBody::fromJson(o).toJson(); }},
      {"SignUpResponse",
       [](const json::Object& o) { return SignUpResponse::fromJson(o).toJson(); }},
      {"RegisterDoctorDesktopResponse",
       [](const json::Object& o) { return RegisterDoctorDesktopResponse::fromJson(o).toJson(); }},
      {"DeleteDoctorResponseBody",
       [](const json::Object& o) { return DeleteDoctorResponseBody::fromJson(o).toJson(); }},
  };
  const auto decoder = decoders.find(record);
  // An unknown record name aborts the whole run instead of throwing. A misspelled name in a row
  // meant to fail therefore cannot pass as an expected DecodingFailure.
  if (decoder == decoders.end()) qFatal("no decoder for %s", qPrintable(record));
  // The record's form is turned back into text, so rows compare exact bytes. Key order, number
  // literals and null versus absent keys are all part of each check.
  return json::write(json::Value((*decoder)(replyObject(input))));
}

// Marks a row that must throw. It is not valid JSON, so it can never clash with a real written
// form.
const QByteArray kFail = "FAIL";
const QByteArray kMeta = R"({"code":200,"success":true,"message":"ok"})";
const QByteArray kMetaNulls = R"({"code":null,"success":null,"message":null})";

QByteArray with(QByteArray text) {
  // The text is taken by value, so the replacements work on a copy. "$NMETA" does not contain
  // "$META", because its "$" is followed by "N", so the first replacement leaves it whole for the
  // second.
  return text.replace("$META", kMeta).replace("$NMETA", kMetaNulls);
}

// The patient, library and account tables share these three columns. checkRow fetches them by
// these exact names, so the names must match.
void addColumns() {
  QTest::addColumn<QString>("record");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("expected");  // the JSON form, or "FAIL"
}

void row(const char* name, const char* record, const QByteArray& input,
         const QByteArray& expected) {
  // The input always gets the placeholders filled in. The expected text is filled in only when it
  // is a real form, so a "FAIL" row keeps the exact sentinel that checkRow compares against.
  QTest::newRow(name) << QString::fromLatin1(record) << with(input)
                      << (expected == kFail ? kFail : with(expected));
}

void checkRow() {
  QFETCH(QString, record);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, expected);
  // A failure row must throw DecodingFailure from reading, before any writing takes place.
  if (expected == kFail) {
    QVERIFY_THROWS_EXCEPTION(DecodingFailure, decodeAndWrite(record, input));
    return;
  }
  QByteArray actual;
  // A DecodingFailure in a row meant to pass is turned into a test failure carrying the decoder's
  // message, instead of escaping the test function. QFAIL returns at once, so the comparison below
  // is skipped.
  try {
    actual = decodeAndWrite(record, input);
  } catch (const DecodingFailure& e) {
    QFAIL(qPrintable(QStringLiteral("decoding failed: ") + e.message()));
  }
  QCOMPARE(actual, expected);
}

}  // namespace

// JSON text: key order kept, numbers written back as they were read, strict grammar.
void ApiRecordsTest::jsonText_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("expected");  // written back, or "FAIL"
  QTest::newRow("key order kept") << QByteArray(R"({"b":1,"a":{"z":null,"y":[true,false]}})")
                                  << QByteArray(R"({"b":1,"a":{"z":null,"y":[true,false]}})");
  // The later value replaces the earlier one at the earlier key's place. Here "a" keeps first
  // place with 3, and "b" stays second.
  QTest::newRow("last duplicate wins in place")
      << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
  // Literals come back as written, with "2.50", "1e3" and "-12.5E-1" unchanged. The one change
  // shown is the integer "-0", which comes back as "0", while "-0.0" in the 64-bit row is kept.
  QTest::newRow("number literals kept")
      << QByteArray("[1,2.50,-0,1e3,-12.5E-1,9223372036854775807]")
      << QByteArray("[1,2.50,0,1e3,-12.5E-1,9223372036854775807]");
  QTest::newRow("escapes and UTF-8")
      << QByteArray(R"([" \"q\" \\ \/ \u00e9 \ud83d\ude00 \n\t\u0001"])")
      << QByteArray("[\" \\\"q\\\" \\\\ / \xc3\xa9 \xf0\x9f\x98\x80 \\n\\t\\u0001\"]");
  QTest::newRow("blanks around") << QByteArray(" \r\n\t{ \"a\" : [ ] } \n")
                                 << QByteArray(R"({"a":[]})");
  // Bad rows are named "bad 1", "bad 2" and so on by their place in the list. Adding an entry in
  // the middle renames every row after it.
  int n = 0;
  for (const char* bad :
       {"", "{", R"({"a":})", "[1,]", "01", "+1", "1.", ".5", "tru", "nul", "1 2", R"({"a" 1})",
        R"({a:1})", "[\"\x01\"]", R"(["\x"])", R"(["\u12"])", "'a'", "NaN"})
    QTest::addRow("bad %d", ++n) << QByteArray(bad) << kFail;
  // Bytes inside strings must form valid UTF-8. Invalid bytes, overlong forms, encoded surrogates
  // and cut-off sequences are all rejected.
  QTest::newRow("bad: not UTF-8") << QByteArray("[\"\xff\xfe\"]") << kFail;
  QTest::newRow("bad: overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]") << kFail;
  QTest::newRow("bad: UTF-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << kFail;
  QTest::newRow("bad: cut UTF-8") << QByteArray("[\"\xe2\x82\"]") << kFail;
  // Outside a string, even a valid UTF-8 character is not part of the grammar.
  QTest::newRow("bad: UTF-8 outside a string") << QByteArray("[\xc3\xa9]") << kFail;
  // A leading UTF-8 byte order mark is skipped, not rejected.
  QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[1]") << QByteArray("[1]");
  QTest::newRow("keys with escapes and UTF-8")
      << QByteArray("{\"\\u0061b\":1,\"\xc3\xa9\":2,\"ab\":3}")
      << QByteArray("{\"ab\":3,\"\xc3\xa9\":2}");
  // One past the 64-bit signed maximum is still written back as read, as is the 64-bit minimum.
  QTest::newRow("64-bit bounds") << QByteArray("[-9223372036854775808,9223372036854775808,-0.0]")
                                 << QByteArray("[-9223372036854775808,9223372036854775808,-0.0]");
  // Six hundred nested arrays must fail. This fixes only that nesting this deep is refused, not
  // where the limit lies.
  QTest::newRow("bad: nested too deeply") << QByteArray(600, '[') + QByteArray(600, ']') << kFail;
}

void ApiRecordsTest::jsonText() {
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, expected);
  if (expected == kFail) {
    QVERIFY_THROWS_EXCEPTION(DecodingFailure, json::parse(input));
    return;
  }
  // Parsing and then writing must give the expected bytes exactly.
  QCOMPARE(json::write(json::parse(input)), expected);
}

// Objects past the size where keys are indexed: order kept, the last of
// duplicate keys wins in place, look-ups right, copies independent; and the
// same keys repeated over many records read back as written.
void ApiRecordsTest::largeObjectsKeepTheirOrder() {
  // Keys k0 to k299 are followed by a second k7, a second k299 and a new k300. That makes 301
  // distinct keys.
  QByteArray text = "{";
  for (int i = 0; i < 300; ++i)
    text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
  text += R"("k7":"again","k299":"last","k300":300})";
  const json::Object parsed = json::parse(text).toObject();
  // The two repeated keys add no entries.
  QCOMPARE(parsed.size(), 301);
  // The repeated k7 keeps its first place, index 7, and takes the later value.
  QCOMPARE(parsed.entries()[7].first, QStringLiteral("k7"));
  QCOMPARE(parsed.value("k7").toString(), QStringLiteral("again"));
  QCOMPARE(parsed.entries()[299].second.toString(), QStringLiteral("last"));
  QCOMPARE(parsed.value("k150").toInteger(), 150);
  QVERIFY(!parsed.contains("k301"));
  // A record's fields are looked up by their Latin-1 names, in a large
  // object through its key index as in a small one.
  for (const json::Object& object : {parsed, json::parse(R"({"k7":1,"k70":"x"})").toObject()}) {
    const json::FieldReader fields(object, "Test");
    QVERIFY(fields.has("k7"));
    QVERIFY(!fields.has("k301"));
    QVERIFY(!fields.any("k70").isNull());
    // "k7x" shares a prefix with k7 but must not match it. A missing key gives a null value.
    QVERIFY(fields.any("k7x").isNull());
  }
  // Changing the copy must leave the parsed object untouched.
  json::Object copy = parsed;
  copy.insert("k0", "changed");
  copy.insert("extra", 1);
  QCOMPARE(parsed.value("k0").toInteger(), 0);
  QVERIFY(!parsed.contains("extra"));
  // Inserting an existing key replaces its value in place, so k0 stays at the front. A new key
  // goes to the end.
  QCOMPARE(copy.entries().front().second.toString(), QStringLiteral("changed"));
  QCOMPARE(copy.entries().back().first, QStringLiteral("extra"));

  // There are 500 objects, and the key "k<i % 97>" repeats every 97 records. Writing them back
  // must give the same text byte for byte.
  QByteArray list = "[";
  for (int i = 0; i < 500; ++i) {
    if (i) list += ',';
    // Many short keys, some alike: shared keys must never be mixed up.
    list += R"({"id":)" + QByteArray::number(i) + R"(,"k)" + QByteArray::number(i % 97) +
            R"(":1,"di":2,"name_of_patient":"p"})";
  }
  list += "]";
  QCOMPARE(json::write(json::parse(list)), list);
}

void ApiRecordsTest::patientRecords_data() {
  addColumns();
  // The keys are in shuffled order, and an unknown "extra" key is included. datumOut shows the
  // written order, drops "extra", adds milliseconds to createdAt and keeps the null updatedAt.
  const QByteArray datum =
      R"({"useCase":"doctor","category_data":[{"text":"x","id":2}],"name_of_patient":"Ann",)"
      R"("disease":{"updatedAt":null,"title":"Flu","createdAt":"2024-01-15T10:30:00Z","id":4,"doctor_id":7},)"
      R"("phone_of_patient":"555","unique_id_of_patient":"U1","extra":[1],"id":1,"sex":"F",)"
      R"("date_of_registration":"1/2/2024","age":40,"avatar_url":"u","folder_id":"7/Ann","category_id":3})";
  const QByteArray datumOut =
      R"({"id":1,"name_of_patient":"Ann","phone_of_patient":"555","unique_id_of_patient":"U1",)"
      R"("disease":{"id":4,"doctor_id":7,"title":"Flu","createdAt":"2024-01-15T10:30:00.000Z","updatedAt":null},)"
      R"("date_of_registration":"1/2/2024","age":40,"sex":"F","avatar_url":"u","useCase":"doctor",)"
      R"("folder_id":"7/Ann","category_id":3,"category_data":[{"text":"x","id":2}]})";
  // A record with every field null, cut just before the value of category_data. Each row appends
  // that value and a closing brace; "record: disease null", for example, appends "null}".
  const QByteArray empty =
      R"({"id":null,"name_of_patient":null,"phone_of_patient":null,"unique_id_of_patient":null,)"
      R"("disease":null,"date_of_registration":null,"age":null,"sex":null,"avatar_url":null,)"
      R"("useCase":null,"folder_id":null,"category_id":null,"category_data":)";
  row("list: full record, keys in order", "ListPatientsResponse",
      R"({"meta":$META,"data":[)" + datum + "]}", R"({"meta":$META,"data":[)" + datumOut + "]}");
  // In a patient list, a missing meta is written as null, and missing or null data is written as
  // an empty list.
  row("list: no meta, no data", "ListPatientsResponse", "{}", R"({"meta":null,"data":[]})");
  row("list: data null", "ListPatientsResponse", R"({"meta":$META,"data":null})",
      R"({"meta":$META,"data":[]})");
  row("list: meta not an object", "ListPatientsResponse", R"({"meta":[],"data":[]})", kFail);
  row("list: data an object", "ListPatientsResponse", R"({"data":{}})", kFail);
  row("list: one element not an object", "ListPatientsResponse", R"({"data":[{},3]})", kFail);
  // One element with a text id makes the whole list fail, not just that element.
  row("list: one bad element", "ListPatientsResponse", R"({"data":[{"id":1},{"id":"2"}]})", kFail);
  row("record: disease null", "ListPatientsResponse", R"({"data":[{"disease":null}]})",
      R"({"meta":null,"data":[)" + empty + "null}]}");
  row("record: disease a number", "ListPatientsResponse", R"({"data":[{"disease":4}]})", kFail);
  row("record: disease with a bad date", "ListPatientsResponse",
      R"({"data":[{"disease":{"createdAt":"yesterday"}}]})", kFail);
  row("record: age a text", "ListPatientsResponse", R"({"data":[{"age":"40"}]})", kFail);
  // 40.0 is refused even though it is whole. An integer field needs a literal with no fraction.
  row("record: age with a fraction", "ListPatientsResponse", R"({"data":[{"age":40.0}]})", kFail);
  row("record: name a number", "ListPatientsResponse", R"({"data":[{"name_of_patient":1}]})",
      kFail);
  // category_data is passed through as any JSON value, keeping its key order and "1.50".
  row("record: category_data an object", "ListPatientsResponse",
      R"({"data":[{"category_data":{"b":1.50,"a":"t"}}]})",
      R"({"meta":null,"data":[)" + empty + R"({"b":1.50,"a":"t"}}]})");
  row("record: category_data a text", "ListPatientsResponse", R"({"data":[{"category_data":"t"}]})",
      R"({"meta":null,"data":[)" + empty + R"("t"}]})");
  row("meta: success a text", "Meta", R"({"success":"true"})", kFail);
  row("meta: code a text", "Meta", R"({"code":"200"})", kFail);
  // An empty meta object reads as three null fields, written as kMetaNulls.
  row("meta: empty", "Meta", "{}", "$NMETA");

  // The shared front part of an add reply's data. Here disease is a plain integer, while a list
  // record holds a disease object.
  const QByteArray addData =
      R"("id":9,"doctor_id":7,"name_of_patient":"Ann","phone_of_patient":null,"unique_id_of_patient":"U9",)"
      R"("disease":4,"date_of_registration":"1/2/2024","age":null,"sex":null,"avatar_url":"")";
  // updatedAt with +02:00 is written in UTC with a "Z" (10:30 becomes 08:30). createdAt has no
  // zone, so it stays local, gets a "T" and keeps its six fraction digits. The "useCase" key is
  // dropped from this record's form.
  row("add: dates kept in their kind of time", "AddPatientsResponse",
      R"({"meta":$META,"data":{)" + addData +
          R"(,"updatedAt":"2024-01-15T10:30:00+02:00","createdAt":"2024-01-15 10:30:00.123456","folder_id":"7/Ann","useCase":"x"}})",
      R"({"meta":$META,"data":{)" + addData +
          R"(,"updatedAt":"2024-01-15T08:30:00.000Z","createdAt":"2024-01-15T10:30:00.123456","folder_id":"7/Ann"}})");
  // Unlike in a patient list, an add reply needs both dates, its meta and its data.
  row("add: no createdAt", "AddPatientsResponse",
      R"({"meta":$META,"data":{"updatedAt":"2024-01-15T10:30:00Z"}})", kFail);
  row("add: bad date", "AddPatientsResponse",
      R"({"meta":$META,"data":{"updatedAt":"2024-13-01","createdAt":"2024-01-15"}})", kFail);
  // A disease object is refused where the add reply expects an integer.
  row("add: disease an object", "AddPatientsResponse",
      R"({"meta":$META,"data":{"disease":{},"updatedAt":"2024-01-15","createdAt":"2024-01-15"}})",
      kFail);
  row("add: no meta", "AddPatientsResponse",
      R"({"data":{"updatedAt":"2024-01-15","createdAt":"2024-01-15"}})", kFail);
  row("add: no data", "AddPatientsResponse", R"({"meta":$META})", kFail);
  row("edit: list of integers", "EditPatientsResponse", R"({"meta":$META,"data":[1]})",
      R"({"meta":$META,"data":[1]})");
  row("edit: one element a text", "EditPatientsResponse", R"({"meta":$META,"data":[1,"2"]})",
      kFail);
  row("edit: data missing", "EditPatientsResponse", R"({"meta":$META})", kFail);
  row("delete: integer", "DeletePatientsResponse", R"({"meta":$META,"data":1})",
      R"({"meta":$META,"data":1})");
  // A delete reply may leave out data, which is then written as null. A text value is refused.
  row("delete: data missing", "DeletePatientsResponse", R"({"meta":$META})",
      R"({"meta":$META,"data":null})");
  row("delete: data a text", "DeletePatientsResponse", R"({"meta":$META,"data":"1"})", kFail);
}

void ApiRecordsTest::patientRecords() { checkRow(); }

void ApiRecordsTest::libraryRecords_data() {
  addColumns();
  // In a disease list, both dates are optional, and every missing key is written as null.
  row("diseases: dates optional", "ListDiseasesResponse",
      R"({"meta":$META,"data":[{"id":1,"title":"Flu"},{"updatedAt":"2024-02-01T00:00:00Z","id":2}]})",
      R"({"meta":$META,"data":[{"id":1,"doctor_id":null,"title":"Flu","createdAt":null,"updatedAt":null},)"
      R"({"id":2,"doctor_id":null,"title":null,"createdAt":null,"updatedAt":"2024-02-01T00:00:00.000Z"}]})");
  // Unlike a patient list, a disease list needs data present and not null.
  row("diseases: data missing", "ListDiseasesResponse", R"({"meta":$META})", kFail);
  row("diseases: data null", "ListDiseasesResponse", R"({"meta":$META,"data":null})", kFail);
  row("diseases: one element a number", "ListDiseasesResponse", R"({"meta":$META,"data":[{},1]})",
      kFail);
  row("diseases: no meta", "ListDiseasesResponse", R"({"data":[]})", kFail);
  // This record writes updatedAt before createdAt, the reverse of a listed disease.
  row("add disease: both dates", "AddDiseasesResponse",
      R"({"meta":$META,"data":{"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z","title":"Flu"}})",
      R"({"meta":$META,"data":{"id":null,"doctor_id":null,"title":"Flu","updatedAt":"2024-01-02T00:00:00.000Z","createdAt":"2024-01-01T00:00:00.000Z"}})");
  row("add disease: no updatedAt", "AddDiseasesResponse",
      R"({"meta":$META,"data":{"createdAt":"2024-01-01T00:00:00Z"}})", kFail);
  row("edit disease", "EditDiseasesResponse", R"({"meta":$META,"data":[1]})",
      R"({"meta":$META,"data":[1]})");
  row("delete disease: no data", "DeleteDiseasesResponse", R"({"meta":$META})",
      R"({"meta":$META,"data":null})");
  // Input has updatedAt before createdAt. categoryOut shows a category writes createdAt first and
  // adds milliseconds to both.
  const QByteArray category =
      R"({"id":3,"doctor_id":7,"title":"Cardio","updatedAt":"2024-01-02T00:00:00Z","createdAt":"2024-01-01T00:00:00Z"})";
  const QByteArray categoryOut =
      R"({"id":3,"doctor_id":7,"title":"Cardio","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-02T00:00:00.000Z"})";
  row("categories: createdAt first", "ListCategoryResponseBody",
      R"({"meta":$META,"data":[)" + category + "]}",
      R"({"meta":$META,"data":[)" + categoryOut + "]}");
  // Both dates are required in each category. One element without updatedAt fails the whole list.
  row("categories: one lacks updatedAt", "ListCategoryResponseBody",
      R"({"meta":$META,"data":[)" + category + R"(,{"createdAt":"2024-01-01T00:00:00Z"}]})", kFail);
  row("categories: data null", "ListCategoryResponseBody", R"({"meta":$META,"data":null})", kFail);
  row("add category", "AddCategoryResponseBody", R"({"meta":$META,"data":)" + category + "}",
      R"({"meta":$META,"data":)" + categoryOut + "}");
  // A category field writes updatedAt before createdAt, unlike a category.
  row("fields: updatedAt first", "ListCategoryFieldResponse",
      R"({"meta":$META,"data":[{"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z","title":"BP","category_id":3,"id":5}]})",
      R"({"meta":$META,"data":[{"id":5,"category_id":3,"title":"BP","updatedAt":"2024-01-02T00:00:00.000Z","createdAt":"2024-01-01T00:00:00.000Z"}]})");
  row("fields: no createdAt", "ListCategoryFieldResponse",
      R"({"meta":$META,"data":[{"updatedAt":"2024-01-02T00:00:00Z"}]})", kFail);
  // The data of a null body is passed through whatever its shape, with key order kept. Only a
  // missing meta makes it fail.
  row("null body: data missing", "NullResponseBody", R"({"meta":$META})",
      R"({"meta":$META,"data":null})");
  row("null body: data a list", "NullResponseBody", R"({"meta":$META,"data":[1]})",
      R"({"meta":$META,"data":[1]})");
  row("null body: data an object", "NullResponseBody", R"({"meta":$META,"data":{"z":1,"a":2}})",
      R"({"meta":$META,"data":{"z":1,"a":2}})");
  row("null body: no meta", "NullResponseBody", R"({"data":null})", kFail);
}

void ApiRecordsTest::libraryRecords() { checkRow(); }

void ApiRecordsTest::accountRecords_data() {
  addColumns();
  // Sign-in keeps guid as a number and google_drive as an object. Keys it does not get are written
  // as null, and output order differs from input.
  row("sign-in: guid a number kept", "SignUpResponse",
      R"({"meta":$META,"data":{"token":"t","guid":12,"google_drive":{"a":1},"id":7,"username":"u"}})",
      R"({"meta":$META,"data":{"id":7,"username":"u","password":null,"name":null,"storage_type":null,)"
      R"("guid":12,"google_drive":{"a":1},"token":"t"}})");
  // Sign-in data may be null, but meta is required.
  row("sign-in: data null", "SignUpResponse", R"({"meta":$META,"data":null})",
      R"({"meta":$META,"data":null})");
  row("sign-in: no meta", "SignUpResponse", R"({"data":{}})", kFail);
  row("sign-in: token a number", "SignUpResponse", R"({"meta":$META,"data":{"token":5}})", kFail);
  // Sign-up needs neither meta nor data, and writes both as null when absent.
  row("sign-up: empty object", "RegisterDoctorDesktopResponse", "{}",
      R"({"meta":null,"data":null})");
  row("sign-up: all keys", "RegisterDoctorDesktopResponse",
      R"({"meta":$META,"data":{"uid":"u","token":"t","storage_type":"s","google_drive":"g","name":"n","guid":"x","username":"m","id":1}})",
      R"({"meta":$META,"data":{"id":1,"username":"m","guid":"x","name":"n","google_drive":"g","storage_type":"s","uid":"u","token":"t"}})");
  // Sign-up refuses a numeric guid, which sign-in accepts.
  row("sign-up: guid a number", "RegisterDoctorDesktopResponse", R"({"data":{"guid":12}})", kFail);
  row("sign-up: meta a list", "RegisterDoctorDesktopResponse", R"({"meta":[]})", kFail);
  // Deleting an account drops data of any shape and writes only the meta.
  row("delete account: any data", "DeleteDoctorResponseBody", R"({"meta":$META,"data":[1,{}]})",
      R"({"meta":$META})");
  row("delete account: no meta", "DeleteDoctorResponseBody", R"({"data":null})", kFail);
}

void ApiRecordsTest::accountRecords() { checkRow(); }

// Requests: keys in their order; "left out" keys vanish when absent, the
// others are written as null.
void ApiRecordsTest::requestBodies_data() {
  // The forms are built here in the data function. The test function only compares the two
  // columns.
  QTest::addColumn<QByteArray>("actual");
  QTest::addColumn<QByteArray>("expected");
  auto text = [](const json::Object& o) { return json::write(json::Value(o)); };

  // Optional fields that are never set (phone, disease, age, sex, category) are left out of this
  // request. Setting avatarUrl to QString() gives it a value, so it is written as "".
  AddPatientsRequest minimal;
  minimal.doctorId = 7;
  minimal.nameOfPatient = QStringLiteral("Ann");
  minimal.dateOfRegistration = QStringLiteral("1/2/2024");
  minimal.useCase = useCaseName(UseCaseType::doctor);
  minimal.avatarUrl = QString();
  minimal.folderId = QStringLiteral("7/Ann");
  QTest::newRow("add: minimal")
      << text(minimal.toJson())
      << QByteArray(R"({"doctor_id":7,"name_of_patient":"Ann","date_of_registration":"1/2/2024",)"
                    R"("useCase":"doctor","avatar_url":"","folder_id":"7/Ann"})");
  // Resetting avatarUrl makes it absent. avatar_url is one of the keys always written, so it shows
  // up as null rather than vanishing.
  AddPatientsRequest noAvatar = minimal;
  noAvatar.avatarUrl.reset();
  QTest::newRow("add: absent avatar written as null")
      << text(noAvatar.toJson())
      << QByteArray(R"({"doctor_id":7,"name_of_patient":"Ann","date_of_registration":"1/2/2024",)"
                    R"("useCase":"doctor","avatar_url":null,"folder_id":"7/Ann"})");
  AddPatientsRequest full = minimal;
  full.phoneOfPatient = QStringLiteral("555");
  full.disease = 4;
  full.age = 40;
  full.sex = QStringLiteral("F");
  full.useCase = useCaseName(UseCaseType::excel);
  full.categoryId = 3;
  // The key order of category_data, id before text, is kept in the written form.
  full.categoryData = json::Array{json::Value(json::Object{{"id", 2}, {"text", "x"}})};
  QTest::newRow("add: every key")
      << text(full.toJson())
      << QByteArray(
             R"({"doctor_id":7,"name_of_patient":"Ann","phone_of_patient":"555","disease":4,)"
             R"("date_of_registration":"1/2/2024","age":40,"sex":"F","useCase":"excel",)"
             R"("avatar_url":"","folder_id":"7/Ann","category_id":3,"category_data":[{"id":2,"text":"x"}]})");
  EditPatientsRequest edit;
  edit.nameOfPatient = QString::fromUtf8("Dr \"Q\" \\ \xc3\xa9");
  edit.sex = QStringLiteral("M");
  // Unset name-like keys such as date_of_registration, avatar_url and folder_id are written as
  // null. Ids and useCase are left out.
  QTest::newRow("edit: no patient id, no doctor id, no kind")
      << text(edit.toJson())
      << QByteArray(R"({"name_of_patient":"Dr \"Q\" \\ )"
                    "\xc3\xa9"
                    R"(","date_of_registration":null,)"
                    R"("sex":"M","avatar_url":null,"folder_id":null})");
  GetPatientsListOfCategoryRequestBody ofCategory;
  ofCategory.doctorId = 7;
  // An unset category id is always written, as null.
  QTest::newRow("patients of a category without id")
      << text(ofCategory.toJson()) << QByteArray(R"({"doctor_id":7,"category_id":null})");
  EditCategoryRequestBody category;
  category.title = QStringLiteral("Cardio");
  QTest::newRow("edit category without id")
      << text(category.toJson()) << QByteArray(R"({"category_id":null,"title":"Cardio"})");
  QTest::newRow("fields of a category without id")
      << text(ListCategoryFieldRequest{}.toJson()) << QByteArray(R"({"category_id":null})");
  EditCategoryFieldRequestBody field;
  field.title = QStringLiteral("BP");
  QTest::newRow("edit field without id")
      << text(field.toJson()) << QByteArray(R"({"category_field_id":null,"title":"BP"})");
  // A sign-in request has exactly one key.
  QTest::newRow("sign-in: one key") << text(WindowsLoginRequestBody{QStringLiteral("abc")}.toJson())
                                    << QByteArray(R"({"id_token":"abc"})");
}

void ApiRecordsTest::requestBodies() {
  QFETCH(QByteArray, actual);
  QFETCH(QByteArray, expected);
  QCOMPARE(actual, expected);
}

// Equality and hashing look only at the id. Titles may differ, two disease records with no id are
// equal, and a missing id never equals 4.
void ApiRecordsTest::diseasesAreEqualByIdAlone() {
  Disease a;
  a.id = 4;
  a.title = QStringLiteral("Flu");
  Disease b;
  b.id = 4;
  b.title = QStringLiteral("Influenza");
  Disease c;
  c.id = 5;
  QVERIFY(a == b);
  QVERIFY(!(a == c));
  QVERIFY(Disease{} == Disease{});
  QVERIFY(!(Disease{} == a));
  // Equal records must hash the same, so QHash and QSet find them as one key.
  QCOMPARE(qHash(a), qHash(b));
}

// The ISO-8601 forms a reply's times come in, as they are written back
// (empty: not a time).
void ApiRecordsTest::dateTimeForms_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("written");
  // A null QString is the expected value for text that must be rejected.
  const QString none;
  // Offsets are turned into UTC; for example, 10:30 at -0130 becomes 12:00Z. Texts with no zone
  // stay local and have no "Z". Written fractions keep up to six digits, so .1234567 becomes
  // .123456, and a comma fraction ,5 becomes .500. A date alone means local midnight.
  const std::pair<const char*, const char*> rows[] = {
      {"2024-01-15T10:30:00Z", "2024-01-15T10:30:00.000Z"},
      {"20240115T103000z", "2024-01-15T10:30:00.000Z"},
      {"2024-01-15T10:30:00+02:00", "2024-01-15T08:30:00.000Z"},
      {"2024-01-15T10:30-0130", "2024-01-15T12:00:00.000Z"},
      {"2024-01-15 10:30:00 +01", "2024-01-15T09:30:00.000Z"},
      {"2024-01-15 10:30:00.123456", "2024-01-15T10:30:00.123456"},
      {"2024-01-15T10:30:00.1234567Z", "2024-01-15T10:30:00.123456Z"},
      {"+002024-01-15T10:30:00,5Z", "2024-01-15T10:30:00.500Z"},
      {"2024-01-15", "2024-01-15T00:00:00.000"},
      {"2024-01-15 Z", nullptr},  // a zone belongs to a time
      {"2024-01-15T10", "2024-01-15T10:00:00.000"},
      {"2024-02-30", nullptr},
      {"2024-01-15T", nullptr},
      {"2024-01-15 ", nullptr},
      {"2024-01-15T1", nullptr},
      {"2024-01-15T10:3", nullptr},
      {"2024-01-15T24:00", nullptr},
      {"2024-01-15T10:30:00.", nullptr},
      {"2024-01-15T10:30.5", nullptr},
      {"2024-01-15T10:30+24:00", nullptr},
      {"2024-01-15T10:30+01:3", nullptr},
      {"2024-01-15T10:30:00ZZ", nullptr},
      {"2024-01-15T10:30:00 x", nullptr},
      {"24-01-15", nullptr},
      {"2024-01-15x", nullptr},
      {"\uFF12\uFF10\uFF12\uFF14-01-15", nullptr},
      {"", nullptr},
  };
  // An empty text cannot name its own row, so that row is called "empty". A null written value
  // gives the null "none" string.
  for (const auto& [text, written] : rows)
    QTest::newRow(*text ? text : "empty")
        << QString::fromUtf8(text) << (written ? QString::fromUtf8(written) : none);
}

void ApiRecordsTest::dateTimeForms() {
  QFETCH(QString, text);
  QFETCH(QString, written);
  const std::optional<DateTime> parsed = DateTime::parse(text);
  // A rejected text gives an empty QString, which matches the "none" rows.
  QCOMPARE(parsed ? parsed->toIso8601String() : QString(), written);
}

void ApiRecordsTest::useCaseFromText_data() {
  // The text column is a QVariant so that an invalid variant can stand for no text at all.
  QTest::addColumn<QVariant>("text");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("label");
  // Both the capitalised underscore form and the camel name map to personalPhotos. Case does not
  // matter in "RESEARCH" or "excel".
  QTest::newRow("capitals") << QVariant("PERSONAL_PHOTOS") << int(UseCaseType::personalPhotos)
                            << "Personal Photos";
  QTest::newRow("name") << QVariant("personalPhotos") << int(UseCaseType::personalPhotos)
                        << "Personal Photos";
  QTest::newRow("research") << QVariant("RESEARCH") << int(UseCaseType::research) << "Research";
  QTest::newRow("excel") << QVariant("excel") << int(UseCaseType::excel) << "Excel";
  QTest::newRow("Doctor") << QVariant("Doctor") << int(UseCaseType::doctor) << "Doctor";
  // Unknown text, including a known word with a trailing space, falls back to doctor, as does no
  // text.
  QTest::newRow("unknown") << QVariant("photos ") << int(UseCaseType::doctor) << "Doctor";
  QTest::newRow("no text") << QVariant() << int(UseCaseType::doctor) << "Doctor";
}

void ApiRecordsTest::useCaseFromText() {
  QFETCH(QVariant, text);
  QFETCH(int, type);
  QFETCH(QString, label);
  // An invalid variant is passed as nullopt, not as an empty string.
  const UseCaseConfig config = UseCaseConfig::fromString(
      text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt);
  QCOMPARE(int(config.type), type);
  QCOMPARE(config.label, label);
  // This check does not use the row data and runs the same on every row. It fixes the
  // "UseCaseType." prefix that toString writes.
  QCOMPARE(toString(UseCaseType::personalPhotos), QStringLiteral("UseCaseType.personalPhotos"));
}

// A record's JSON form read back gives the same record.
void ApiRecordsTest::recordsReadBackTheirOwnForm() {
  // The createdAt has one microsecond, and the category_data element has a "type" key the other
  // rows lack.
  const QByteArray input =
      R"({"id":1,"name_of_patient":"Ann","disease":{"id":4,"createdAt":"2024-01-15T10:30:00.000001Z"},)"
      R"("age":3,"category_data":[{"id":1,"text":"a","type":"image"}],"useCase":"excel"})";
  const ListPatientsResponseDatum first = ListPatientsResponseDatum::fromJson(replyObject(input));
  // The record is decoded from its own written form, a second read.
  const ListPatientsResponseDatum second = ListPatientsResponseDatum::fromJson(first.toJson());
  QVERIFY(first == second);
  // The microsecond survives, so the written form keeps six fraction digits for it, and the time
  // stays UTC.
  QCOMPARE(second.disease->createdAt->microsecond(), 1);
  QVERIFY(second.disease->createdAt->isUtc());
  // Writing the second read must give the same text as the first.
  QCOMPARE(json::write(json::Value(second.toJson())), json::write(json::Value(first.toJson())));
}

// The tests run without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(ApiRecordsTest)
#include "test_api_records.moc"
