// The category export on a big category: builds the records in memory, then
// times one export into a folder and reports the time and the growth of the
// peak resident memory as one JSON line (tools/bench_category_export.py).
//
//   category_export_bench OUT_DIR [records] [fields]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

#include "controller/category_export.h"
#include "support/test_support.h"

using namespace vexo;

namespace {

// VmRSS or VmHWM of this process, in KiB.
qint64 statusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(status.readAll());
  const QRegularExpression re(QLatin1String(key) + QStringLiteral(":\\s+(\\d+)"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The same records as the script's generator builds.
ListPatientsResponse makeRecords(int records, int fields) {
  ListPatientsResponse response;
  response.data.reserve(records);
  const QStringList diseases = {"Flu", "Asthma", "Diabetes type 2", "Hypertension"};
  for (int i = 0; i < records; ++i) {
    ListPatientsResponseDatum d;
    d.id = i;
    d.nameOfPatient = QStringLiteral("Patient %1").arg(i);
    d.phoneOfPatient = QStringLiteral("0%1").arg(700000000 + i);
    d.sex = i % 2 ? QStringLiteral("Female") : QStringLiteral("Male");
    Disease disease;
    disease.title = diseases[i % diseases.size()];
    d.disease = disease;
    d.dateOfRegistration = QStringLiteral("%1/%2/2024").arg(i % 28 + 1).arg(i % 12 + 1);
    d.age = 20 + i % 60;
    json::Array custom;
    custom.reserve(size_t(fields));
    for (int k = 0; k < fields; ++k) {
      json::Value text = k % 3 == 0
                             ? json::Value(qint64(i) * 7 + k)
                             : json::Value(QStringLiteral("value %1-%2").arg(i % 500).arg(k));
      custom.push_back(
          json::Object{{QStringLiteral("id"), qint64(k + 1)}, {QStringLiteral("text"), text}});
    }
    d.categoryData = json::Value(std::move(custom));
    response.data.append(std::move(d));
  }
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: category_export_bench OUT_DIR [records] [fields]\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const int records = argc > 2 ? std::atoi(argv[2]) : 20000;
  const int fields = argc > 3 ? std::atoi(argv[3]) : 30;
  ListPatientsResponse patients = makeRecords(records, fields);
  // Starts the peak over from the present size (Linux 4.0 on).
  if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
    clear.write("5");
  const qint64 rssBefore = statusKiB("VmRSS");
  const qint64 peakBefore = statusKiB("VmHWM");
  QElapsedTimer timer;
  timer.start();
  const category_export::Outcome outcome = test::await(
      category_export::exportPatients(dir, QStringLiteral("Bench"), std::move(patients)));
  const qint64 ms = timer.elapsed();
  const qint64 peakAfter = statusKiB("VmHWM");
  if (!outcome.written) {
    std::fprintf(stderr, "export failed: %s\n", qPrintable(outcome.error));
    return 1;
  }
  const qint64 growth = peakAfter - std::max(rssBefore, qint64(0));
  std::printf(
      "{\"ms\": %lld, \"peak_growth_kib\": %lld, \"peak_before_kib\": %lld, \"path\": \"%s\"}\n",
      (long long)ms, (long long)growth, (long long)peakBefore, qPrintable(outcome.path));
  return 0;
}
