// The backend stand-in of the home grid benchmark, as a process of its own:
// a doctor with many records (the four kinds, a third of them with a
// disease), served on 127.0.0.1 until its standard input closes.
//
//   home_grid_standin [records]          (default 20000)
//
// Prints one line of JSON: the origin, the doctor's id, a server token and
// the size of the list reply's body.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "standins/backend_standin.h"

using namespace vexo::test;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  BackendStandIn backend;
  if (!backend.isRunning()) {
    std::fprintf(stderr, "home_grid_standin: no port\n");
    return 1;
  }
  const qint64 doctor = backend.addDoctor(QStringLiteral("uid-bench"), QStringLiteral("Dr. Who"));
  const qint64 disease = backend.addDisease(doctor, QStringLiteral("Asthma"));
  static const char* kinds[] = {"doctor", "personalPhotos", "research", "excel"};
  for (int i = 0; i < records; ++i) {
    QJsonObject fields{
        {"name_of_patient", QStringLiteral("Patient %1 %2").arg(QChar(u'A' + (i * 7) % 26)).arg(i)},
        {"useCase", QString::fromLatin1(kinds[i % 4])},
        {"phone_of_patient", QStringLiteral("0%1").arg(100000 + i * 7)},
        {"age", 1 + i % 90},
        {"sex", i % 2 ? "Male" : "Female"},
        {"date_of_registration", QStringLiteral("%1/3/2024").arg(1 + i % 28)}};
    if (i % 3 == 0) fields.insert(QStringLiteral("disease"), disease);
    backend.addPatient(doctor, fields);
  }
  const QByteArray list = QJsonDocument(backend.patients(doctor)).toJson(QJsonDocument::Compact);
  std::printf(
      "{\"origin\": \"%s\", \"doctor_id\": %lld, \"token\": \"%s\", \"records\": %d, "
      "\"list_bytes\": %lld}\n",
      qPrintable(backend.origin()), static_cast<long long>(doctor),
      qPrintable(backend.issueToken(doctor)), records, static_cast<long long>(list.size()));
  std::fflush(stdout);
  // The server runs on its own threads; this one waits for the end.
  while (std::fgetc(stdin) != EOF) {
  }
  return 0;
}
