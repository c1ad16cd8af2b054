// Parse time of the app's JSON reader beside QJsonDocument on the same text:
// one object of N keys, and a list reply of N records; then the list reply
// decoded into the app's records as a reply is (parsed, read, the tree
// freed), a third of its records with a disease and its two times.
//   ninja -C <build> bench_json_parse && <build>/tools/bench_json_parse [N...]
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStringList>
#include <cstdio>
#include <functional>

#include "model/json.h"
#include "model/patient_records.h"
#include "services/api/network_manager.h"

namespace {

QByteArray wideObject(int keys) {
  QByteArray text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i) text += ',';
    text += "\"key_" + QByteArray::number(i) + "\":" + QByteArray::number(i);
  }
  return text + "}";
}

QByteArray recordList(int records) {
  QByteArray text = R"({"meta":{"code":200,"success":true,"message":"ok"},"data":[)";
  for (int i = 0; i < records; ++i) {
    if (i) text += ',';
    text += R"({"id":)" + QByteArray::number(i) + R"(,"name_of_patient":"Patient )" +
            QByteArray::number(i) +
            R"(","phone_of_patient":"555-0100","useCase":"doctor","age":41,)"
            R"("date_of_registration":"1/2/2024","avatar_url":null,"folder_id":"7/x",)"
            R"("category_data":[{"id":2,"text":"72.5"}],"disease":)" +
            (i % 3 ? QByteArray("null")
                   : QByteArray(R"({"createdAt":"2024-03-01T10:00:00.000Z","doctor_id":7,"id":2,)"
                                R"("title":"Asthma","updatedAt":"2024-03-02T11:30:00.000Z"})")) +
            "}";
  }
  return text + "]}";
}

// The best of at least `rounds` runs (more for short ones, up to about half a
// second in all), in milliseconds: the machine may be busy with other work.
double best(int rounds, const std::function<void()>& run) {
  double fastest = 1e300;
  QElapsedTimer total;
  total.start();
  for (int r = 0; r < rounds || (total.elapsed() < 500 && r < 1000); ++r) {
    QElapsedTimer clock;
    clock.start();
    run();
    fastest = std::min(fastest, clock.nsecsElapsed() / 1e6);
  }
  return fastest;
}

void compare(const char* what, const QByteArray& text) {
  const int rounds = text.size() > 4 * 1024 * 1024 ? 3 : 5;
  // Alternated, so that both meet the same load.
  double ours = 1e300, qt = 1e300;
  for (int pass = 0; pass < 3; ++pass) {
    ours = std::min(ours, best(rounds, [&] {
                      const vexo::json::Value v = vexo::json::parse(text);
                      if (!v.isObject()) std::abort();
                    }));
    qt = std::min(qt, best(rounds, [&] {
                    const QJsonDocument d = QJsonDocument::fromJson(text);
                    if (!d.isObject()) std::abort();
                  }));
  }
  std::printf("%-28s %9.1f KiB  json::parse %9.2f ms  QJsonDocument %9.2f ms  ratio %.2f\n", what,
              text.size() / 1024.0, ours, qt, ours / qt);
}

void decodeRecords(const char* what, const QByteArray& text) {
  const int rounds = text.size() > 4 * 1024 * 1024 ? 3 : 5;
  qsizetype count = 0;
  const double ms = best(rounds, [&] {
    count = vexo::ListPatientsResponse::fromJson(vexo::replyObject(text)).data.size();
  });
  std::printf("%-28s %9.1f KiB  decoded into %lld records %9.2f ms\n", what, text.size() / 1024.0,
              static_cast<long long>(count), ms);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes;
  for (const QString& arg : app.arguments().mid(1)) sizes << arg.toInt();
  if (sizes.isEmpty()) sizes = {1000, 10000, 100000};
  QList<QPair<QString, QByteArray>> texts;
  for (int n : sizes) {
    texts.append({QStringLiteral("object of %1 keys").arg(n), wideObject(n)});
    texts.append({QStringLiteral("list of %1 records").arg(n), recordList(n)});
  }
  // One untimed pass first: the allocator settles its thresholds on the
  // largest blocks, which would otherwise weigh on whichever case runs first.
  for (const auto& [what, text] : texts) {
    vexo::json::parse(text);
    QJsonDocument::fromJson(text);
  }
  for (const auto& [what, text] : texts) compare(qPrintable(what), text);
  for (int n : sizes)
    decodeRecords(qPrintable(QStringLiteral("list of %1 records").arg(n)), recordList(n));
  return 0;
}
