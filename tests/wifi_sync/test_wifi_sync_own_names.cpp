// A phone's file named as the file writer names its temporary files
// (".<name>.<8 letters or digits>.part") is an ordinary file here: written,
// listed, and kept by the next run into the same folder.
#include <QFile>
#include <QTest>

#include "services/storage/device_tree.h"
#include "support/test_files.h"
#include "support/test_support.h"
#include "wifi_sync/phone_fixture.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;
using test::readFile;
using test::writeFile;

namespace {

QStringList listed(const QString& folder) {
  QStringList names;
  for (const device_tree::FileEntry& file : device_tree::scanFiles(folder)) names << file.name;
  names.sort();
  return names;
}

}  // namespace

class TestWifiSyncOwnNames : public QObject, test::PhoneFixture {
  Q_OBJECT

  std::unique_ptr<WifiSyncClient> client;

 private slots:
  void initTestCase() { isolatePhoneSync(); }
  void init() {
    startPhone();
    client = std::make_unique<WifiSyncClient>();
  }
  void cleanup() {
    client.reset();
    stopPhone();
  }

  void aPhoneFileNamedLikeATemporaryIsKept() {
    const QString shaped = QStringLiteral(".scan.pdf.abcd1234.part");
    const QByteArray bytes(5000, 'p');
    writeFile(onDevice(QStringLiteral("Ann/") + shaped), bytes);
    writeFile(onDevice(QStringLiteral("Ann/a.txt")), "a");
    QVERIFY(test::await(client->connect(QStringLiteral("127.0.0.1"))));
    const SyncResult first = test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QVERIFY(first.success);
    QCOMPARE(first.downloadedFiles, 2);
    QCOMPARE(readFile(local(QStringLiteral("Ann-1/") + shaped)), bytes);
    QCOMPARE(listed(local(QStringLiteral("Ann-1"))),
             (QStringList{shaped, QStringLiteral("a.txt")}));

    // The next run into the folder, with a new file on the phone.
    QFile::remove(onDevice(QStringLiteral("Ann/") + shaped));
    writeFile(onDevice(QStringLiteral("Ann/b.txt")), "b");
    const SyncResult second =
        test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QVERIFY(second.success);
    QCOMPARE(readFile(local(QStringLiteral("Ann-1/") + shaped)), bytes);
    QCOMPARE(listed(local(QStringLiteral("Ann-1"))),
             (QStringList{shaped, QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
  }
};

QTEST_GUILESS_MAIN(TestWifiSyncOwnNames)
#include "test_wifi_sync_own_names.moc"
