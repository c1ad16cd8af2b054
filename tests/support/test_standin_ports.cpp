// The stand-ins' ports: a port that another stand-in listens on is refused
// (two demo runs side by side must not share their services' connections),
// and a port that a stand-in has just left, with its closed connection still
// waiting out its time on it, binds again.
#include <httplib.h>

#include <QTest>
#include <functional>
#include <memory>

#include "standins/ai_standin.h"
#include "standins/device_standin.h"
#include "standins/http_standin.h"

using vexo::test::AiStandIn;
using vexo::test::DeviceStandIn;
using vexo::test::HttpStandIn;

namespace {

// A stand-in started on `port` (0: any), and the port it listens on (0 when
// it could not bind).
struct Started {
  std::shared_ptr<void> standIn;
  int port = 0;
};
using Start = std::function<Started(int port)>;

template <typename StandIn, typename Options>
Started started(Options options) {
  auto standIn = std::make_shared<StandIn>(options);
  return {standIn, standIn->isRunning() ? standIn->port() : 0};
}

Start startOf(const QString& kind) {
  if (kind == QLatin1String("http"))
    return [](int port) {
      return started<HttpStandIn>(HttpStandIn::Options{nullptr, port, false});
    };
  if (kind == QLatin1String("ai"))
    return [](int port) {
      AiStandIn::Options options;
      options.port = port;
      return started<AiStandIn>(options);
    };
  return [](int port) {
    DeviceStandIn::Options options;
    options.port = port;
    return started<DeviceStandIn>(options);
  };
}

}  // namespace

class TestStandInPorts : public QObject {
  Q_OBJECT

 private slots:
  void aPortInUseIsRefusedAndALeftOneBindsAgain_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("backend, identity and storage") << QStringLiteral("http");
    QTest::newRow("ai") << QStringLiteral("ai");
    QTest::newRow("phone") << QStringLiteral("device");
  }

  void aPortInUseIsRefusedAndALeftOneBindsAgain() {
    QFETCH(QString, kind);
    const Start start = startOf(kind);
    Started first = start(0);
    QVERIFY(first.port > 0);
    const int port = first.port;

    // Another stand-in on the same port is refused, not given a share of it.
    const Started second = start(port);
    QCOMPARE(second.port, 0);

    // A request answered, its connection kept open by the client, so that
    // the stand-in closes it when it goes: the port then holds a connection
    // that waits out its time.
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    QVERIFY(client.Get("/"));
    first = {};

    const Started third = start(port);
    QCOMPARE(third.port, port);
  }
};

QTEST_GUILESS_MAIN(TestStandInPorts)
#include "test_standin_ports.moc"
