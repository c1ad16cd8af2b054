// The local-network sync's rules that need no peer: friendly errors, where a
// file lands and which paths are refused, the selection of files, and which
// networks discovery scans.
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/test_support.h"
#include "utils/exception.h"
#include "wifi_sync/discovery.h"
#include "wifi_sync/sync_paths.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;

namespace {

// Checks the local-network sync's pure rules directly, with no phone or socket. Data-driven rows
// feed WifiSyncClient's error wording and file selection, SyncResult's summary, sync_paths'
// mapping of device paths to local ones, and discovery's choice and probing of networks. The
// helpers build and read the JSON file objects that WifiSyncClient and sync_paths take: an object
// with a text "path" and an optional "patientId". Each slot stands alone, and the path tests make
// their own temporary folder, removed when the slot ends.
QJsonObject fileOf(const QString& path, const QJsonValue& patientId = QJsonValue::Undefined) {
  QJsonObject file{{QStringLiteral("path"), path}};
  if (!patientId.isUndefined()) file.insert(QStringLiteral("patientId"), patientId);
  return file;
}

// Text that does not parse gives a null document and so an empty object here; the selection test's
// tree is written to parse.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Keeps the list's order, so a comparison checks the order in which files were collected as well
// as which files.
QStringList pathsOf(const QList<QJsonObject>& files) {
  QStringList out;
  for (const QJsonObject& f : files) out << f.value(QStringLiteral("path")).toString();
  return out;
}

}  // namespace

class TestWifiSyncRules : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a raw connection error with the text the user should see; the match is on a
  // part of the text, so "errno 65" and "No route to host" lead to the same message.
  void friendlyErrors_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    const QString unreachable = QStringLiteral(
        "Cannot reach this device. Check both phones are on the same WiFi/hotspot and that Local "
        "Network access is allowed.");
    const QString timedOut = QStringLiteral(
        "Connection timed out. Check the sender IP address and keep the sender screen open.");
    QTest::newRow("no route") << "SocketException: No route to host" << unreachable;
    QTest::newRow("errno 65") << "OS Error: errno = 65" << unreachable;
    QTest::newRow("refused") << "Connection failed: Connection refused"
                             << "Sender found, but the transfer server is not running.";
    QTest::newRow("timed out") << "Connecting timed out after 10 ms" << timedOut;
    QTest::newRow("TimeoutException") << "TimeoutException after 0:00:10" << timedOut;
    // The first matching row wins.
    QTest::newRow("route before refused") << "No route to host; Connection refused" << unreachable;
    // Text that matches no rule comes back unchanged.
    QTest::newRow("other") << "Host not found"
                           << "Host not found";
  }
  void friendlyErrors() {
    QFETCH(QString, error);
    QFETCH(QString, message);
    QCOMPARE(WifiSyncClient::_friendlyConnectionError(error), message);
  }

  // A small sync reads in KB (or bytes), not as "0.0 MB".
  void summaryText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("size");
    // Zero reads 0.0 MB rather than 0 bytes, unlike the other sizes below a tenth of a megabyte.
    QTest::newRow("nothing") << qint64(0) << "0.0 MB";
    QTest::newRow("a few bytes") << qint64(38) << "38 bytes";
    QTest::newRow("one byte") << qint64(1) << "1 byte";
    // Worked edges: 4500 / 1024 is 4.39, shown with one decimal as 4.4 KB, while 46380 / 1024 is
    // 45.29, shown whole as 45 KB. 104857 bytes is just below a tenth of 1048576 and still reads
    // 102 KB, and one byte more reads 0.1 MB.
    QTest::newRow("4.4 KB") << qint64(4500) << "4.4 KB";
    QTest::newRow("45 KB") << qint64(45 * 1024 + 300) << "45 KB";
    QTest::newRow("just under 0.1 MB") << qint64(104857) << "102 KB";
    QTest::newRow("0.1 MB") << qint64(104858) << "0.1 MB";
    QTest::newRow("1.1 MB") << qint64(1024 * 1024 + 100 * 1024) << "1.1 MB";
  }
  void summaryText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, size);
    SyncResult result;
    // Only the size part varies; the fixed 9 of 10 counts pin the rest of the sentence.
    result.downloadedFiles = 9;
    result.totalFiles = 10;
    result.totalBytes = bytes;
    QCOMPARE(result.summary(), QStringLiteral("Downloaded 9 of 10 files (%1)").arg(size));
  }

  // A local path starts with the record folder: the second path segment and the id joined by "-".
  // The segments after it follow, and the first segment is dropped.
  void localPaths_data() {
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<bool>("preserve");
    QTest::addColumn<QString>("relative");
    // FNV-1a of "Jane": fixed across runs and machines.
    const QString janeId = QString::number(sync_paths::stableFolderId(QStringLiteral("Jane")));
    QTest::newRow("record folder")
        << fileOf("a/Jane/scans/x.jpg", 42) << false << "Jane-42/scans/x.jpg";
    QTest::newRow("text id") << fileOf("a/Jane/x.jpg", "p-7") << false << "Jane-p-7/x.jpg";
    QTest::newRow("no id: stable hash")
        << fileOf("a/Jane/scans/x.jpg") << false << "Jane-" + janeId + "/scans/x.jpg";
    QTest::newRow("null id") << fileOf("a/Jane/x.jpg", QJsonValue::Null) << false
                             << "Jane-" + janeId + "/x.jpg";
    // With only two segments, the file name itself takes the id and becomes the whole path.
    QTest::newRow("two segments") << fileOf("a/x.pdf", 7) << false << "x.pdf-7";
    // A single segment has no folder to name, so the id is not used at all.
    QTest::newRow("one segment") << fileOf("x.pdf", 7) << false << "x.pdf";
    // With preserve on, the device path is kept as it stands, first segment included.
    QTest::newRow("preserved") << fileOf("a/Jane/x.pdf", 7) << true << "a/Jane/x.pdf";
    QTest::newRow("spaces inside") << fileOf("root/Ann Lee/Lab/blood panel.txt", 3) << false
                                   << "Ann Lee-3/Lab/blood panel.txt";
  }
  void localPaths() {
    QFETCH(QJsonObject, file);
    QFETCH(bool, preserve);
    QFETCH(QString, relative);
    QTemporaryDir dest;
    // For every row, localPath must equal the destination joined by one slash to relativePath's
    // answer.
    QCOMPARE(sync_paths::relativePath(file, preserve), relative);
    QCOMPARE(sync_paths::localPath(dest.path(), file, preserve),
             dest.path() + QLatin1Char('/') + relative);
  }

  // Where a copy goes that may not take a file's place.
  void besideNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("beside");
    // The copy marker goes before the extension; number 1 leaves the number out, and higher
    // numbers add it.
    QTest::newRow("first") << "/d/Ann-1/scan.jpg" << 1 << "/d/Ann-1/scan (phone copy).jpg";
    QTest::newRow("second") << "/d/Ann-1/scan.jpg" << 2 << "/d/Ann-1/scan (phone copy 2).jpg";
    QTest::newRow("last extension only") << "/d/a.tar.gz" << 1 << "/d/a.tar (phone copy).gz";
    QTest::newRow("no extension") << "/d/README" << 1 << "/d/README (phone copy)";
    // A name whose only dot is its first character counts as having no extension, so the marker
    // goes at the end.
    QTest::newRow("hidden name") << "/d/.notes" << 3 << "/d/.notes (phone copy 3)";
  }
  void besideNames() {
    QFETCH(QString, path);
    QFETCH(int, n);
    QFETCH(QString, beside);
    QCOMPARE(sync_paths::besidePath(path, n), beside);
  }

  // A record without an id must get the same folder name on every run; these two values pin the
  // hash so that it cannot drift.
  void stableHashIsFixed() {
    // A constant, not a per-process seeded hash.
    QCOMPARE(sync_paths::stableFolderId(QString()), 2166136261u);
    QCOMPARE(sync_paths::stableFolderId(QStringLiteral("a")), 0xe40c292cu);
  }

  // Every path and id from the device is refused before anything is written
  // when it would leave the folder or name something that is not a file.
  void refusedPaths_data() {
    // Each row names one way out: a climb, a drive or stream colon, a UNC start, a reserved device
    // name, a trailing dot or space, or an empty segment. The id is checked as well as the path,
    // since it becomes part of the folder name.
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<bool>("preserve");
    QTest::newRow("dot dot") << fileOf("a/../x", 1) << false;
    QTest::newRow("dot dot deeper") << fileOf("a/Jane/../../x", 1) << false;
    QTest::newRow("backslash climb") << fileOf("a/Jane/..\\..\\x", 1) << false;
    QTest::newRow("drive prefix") << fileOf("a/C:/x", 1) << false;
    QTest::newRow("drive in folder") << fileOf("a/Jane/C:\\Windows\\x", 1) << false;
    QTest::newRow("alternate stream") << fileOf("a/Jane/f.txt:ads", 1) << false;
    QTest::newRow("UNC") << fileOf("a/Jane/\\\\server\\share\\x", 1) << false;
    QTest::newRow("id climbs") << fileOf("a/Jane/x", "../../e") << false;
    QTest::newRow("id with drive") << fileOf("a/Jane/x", "C:\\e") << false;
    QTest::newRow("reserved CON") << fileOf("a/Jane/CON", 1) << false;
    QTest::newRow("reserved nul.txt") << fileOf("a/Jane/nul.txt", 1) << false;
    QTest::newRow("reserved COM1") << fileOf("a/Jane/COM1/x", 1) << false;
    QTest::newRow("trailing dot") << fileOf("a/Jane/x.", 1) << false;
    QTest::newRow("trailing space") << fileOf("a/Jane/x ", 1) << false;
    QTest::newRow("empty segment") << fileOf("a/Jane//x", 1) << false;
    // With preserve on, the whole device path is used, so an absolute or UNC start or a climb is
    // refused there too.
    QTest::newRow("absolute preserved") << fileOf("/etc/x", 1) << true;
    QTest::newRow("UNC preserved") << fileOf("//server/share/x", 1) << true;
    QTest::newRow("climb preserved") << fileOf("a/../../x", 1) << true;
    // A lone ".." is refused, although a single segment otherwise passes through unchanged.
    QTest::newRow("one segment dot dot") << fileOf("..", 1) << false;
  }
  void refusedPaths() {
    QFETCH(QJsonObject, file);
    QFETCH(bool, preserve);
    QTemporaryDir dest;
    // The exception must come from localPath itself, before any file is made.
    QVERIFY_THROWS_EXCEPTION(Exception, sync_paths::localPath(dest.path(), file, preserve));
  }

  void linkOutOfTheFolderIsRefused() {
    QTemporaryDir dest, outside;
    // Jane-1 becomes a link to a folder outside the destination, so record Jane with id 1 would
    // resolve outside it and must be refused.
    QVERIFY(QFile::link(outside.path(), dest.path() + QStringLiteral("/Jane-1")));
    QVERIFY_THROWS_EXCEPTION(Exception,
                             sync_paths::localPath(dest.path(), fileOf("a/Jane/x.txt", 1), false));
  }

  // A link inside the destination that leads to another place inside it
  // (two record folders made one) is refused as well; two paths that lead
  // to one file share one key.
  void linkInsideTheFolderIsRefused() {
    QTemporaryDir dest;
    QVERIFY(QDir(dest.path()).mkpath(QStringLiteral("Ann-1")));
    QVERIFY(QFile::link(dest.path() + QStringLiteral("/Ann-1"),
                        dest.path() + QStringLiteral("/Bob-2")));
    QVERIFY_THROWS_EXCEPTION(Exception,
                             sync_paths::localPath(dest.path(), fileOf("a/Bob/x.txt", 2), false));
    // Both paths reach one file through the link, so their keys compare equal.
    QCOMPARE(sync_paths::localFileKey(dest.path() + QStringLiteral("/Bob-2/x.txt")),
             sync_paths::localFileKey(dest.path() + QStringLiteral("/Ann-1/x.txt")));
    // The real folder Ann-1, reached without a link, is still accepted.
    QCOMPARE(sync_paths::localPath(dest.path(), fileOf("a/Ann/x.txt", 1), false),
             dest.path() + QStringLiteral("/Ann-1/x.txt"));
  }

  // A slash becomes %2F, a space +, and a plus %2B. Letters, digits and - _ . ~ stay as they are,
  // and é goes as its UTF-8 bytes in upper-case hex.
  void formEncoding() {
    QCOMPARE(sync_paths::formEncode(QStringLiteral("a/Jane/x y+.jpg")),
             QByteArray("a%2FJane%2Fx+y%2B.jpg"));
    QCOMPARE(sync_paths::formEncode(QStringLiteral("A-z_0.~é")), QByteArray("A-z_0.~%C3%A9"));
  }

  void selection() {
    const QJsonObject tree = parse(R"({"path": "root",
      "files": [{"path": "root/top.txt"}],
      "subfolders": [
        {"path": "root/Ann", "files": [{"path": "root/Ann/a1"}],
         "subfolders": [{"path": "root/Ann/Lab", "files": [{"path": "root/Ann/Lab/a2"}]}]},
        {"path": "root/Joanna", "files": [{"path": "root/Joanna/j1"}], "subfolders": null},
        {"path": "root/Bob", "files": [{"path": "root/Bob/b1"}],
         "subfolders": [{"path": "root/Ann/inside-bob", "files": [{"path": "x"}]}]},
        {"files": [{"path": "loose"}]}
      ]})");
    QList<QJsonObject> files;
    // The filter matches folder names regardless of case and as a part of the name, so "ann"
    // selects both Ann and Joanna.
    WifiSyncClient::_collectFiles(tree, files, {QStringLiteral("ann")});
    // Pre-order; "ann" takes Joanna too; Bob drops with all below it; a node
    // with fewer than two segments is always kept.
    QCOMPARE(pathsOf(files), (QStringList{"root/top.txt", "root/Ann/a1", "root/Ann/Lab/a2",
                                          "root/Joanna/j1", "loose"}));
    files.clear();
    // An empty filter selects no named folder, leaving only the files of the nodes that are always
    // kept.
    WifiSyncClient::_collectFiles(tree, files, {});
    QCOMPARE(pathsOf(files), (QStringList{"root/top.txt", "loose"}));
  }

  // Each tree holds one value of the wrong JSON kind; collecting must throw rather than skip it.
  void selectionRefusesWrongKinds_data() {
    QTest::addColumn<QByteArray>("tree");
    QTest::newRow("file not an object") << QByteArray(R"({"files": [3]})");
    QTest::newRow("file without path") << QByteArray(R"({"files": [{"size": 3}]})");
    QTest::newRow("path not text") << QByteArray(R"({"path": 5})");
    QTest::newRow("subfolder not an object") << QByteArray(R"({"subfolders": ["x"]})");
  }
  void selectionRefusesWrongKinds() {
    QFETCH(QByteArray, tree);
    QList<QJsonObject> files;
    QVERIFY_THROWS_EXCEPTION(Exception, WifiSyncClient::_collectFiles(
                                            QJsonDocument::fromJson(tree).object(), files, {}));
  }

  void privateNetworks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPrivate");
    // Only the three private IPv4 blocks count: 10/8, 172.16 to 172.31, and 192.168. The 172 rows
    // test both ends and numbers just outside them.
    QTest::newRow("10/8") << "10.1.2.3" << true;
    QTest::newRow("172.16") << "172.16.0.1" << true;
    QTest::newRow("172.20") << "172.20.5.7" << true;
    QTest::newRow("172.31") << "172.31.255.254" << true;
    QTest::newRow("172.15 public") << "172.15.0.1" << false;
    QTest::newRow("172.32 public") << "172.32.0.1" << false;
    QTest::newRow("172.217 public") << "172.217.16.14" << false;
    QTest::newRow("192.168") << "192.168.1.20" << true;
    QTest::newRow("192.169 public") << "192.169.0.1" << false;
    // Link-local, shared-carrier, loopback and IPv6 addresses are not scanned, even though none of
    // them is public.
    QTest::newRow("link-local") << "169.254.3.4" << false;
    QTest::newRow("CGNAT") << "100.64.0.1" << false;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("public") << "8.8.8.8" << false;
    QTest::newRow("IPv6 ULA") << "fd00::1" << false;
  }
  void privateNetworks() {
    QFETCH(QString, address);
    QFETCH(bool, isPrivate);
    QCOMPARE(discovery::isPrivateNetwork(QHostAddress(address)), isPrivate);
  }

  void networksOfAddresses() {
    const QList<QHostAddress> addresses{
        QHostAddress("172.217.16.14"), QHostAddress("172.20.5.7"),   QHostAddress("127.0.0.1"),
        QHostAddress("fe80::1"),       QHostAddress("192.168.1.20"), QHostAddress("192.168.1.30")};
    // Public, loopback and IPv6 addresses give no network. Each private IPv4 address gives its own
    // 254 hosts, .1 to .254, in the order of the input.
    const QList<discovery::Network> networks = discovery::networksOf(addresses);
    QCOMPARE(networks.size(), 3);  // two addresses on one /24 scan it twice
    QCOMPARE(networks.at(0).size(), 254);
    QCOMPARE(networks.at(0).first(), QStringLiteral("172.20.5.1"));
    QCOMPARE(networks.at(0).last(), QStringLiteral("172.20.5.254"));
    QVERIFY(networks.at(0).contains(QStringLiteral("172.20.5.7")));
    QCOMPARE(networks.at(1).first(), QStringLiteral("192.168.1.1"));
    QCOMPARE(networks.at(1), networks.at(2));
    // With no private address the list is empty, so discovery has nothing to scan.
    QVERIFY(
        discovery::networksOf({QHostAddress("169.254.1.1"), QHostAddress("100.64.1.1")}).isEmpty());
  }

  void networksFromSetting() {
    const auto networks = discovery::networksFromSetting(
        QStringLiteral(" 127.0.0.2, 127.0.1.*, bogus, 300.1.1.1, 127.0.0.3,10.0.0.* "));
    QCOMPARE(networks.size(), 3);
    QCOMPARE(networks.at(0), (QStringList{"127.0.0.2", "127.0.0.3"}));
    QCOMPARE(networks.at(1).size(), 254);
    QCOMPARE(networks.at(1).first(), QStringLiteral("127.0.1.1"));
    QCOMPARE(networks.at(2).last(), QStringLiteral("10.0.0.254"));
  }

  // A fake probe: no packet leaves. Answers come in the order they arrive,
  // and no more than the limit run at once.
  void probeOrderAndLimit() {
    // running counts probes started and not yet finished; most keeps its peak, which is the number
    // of probes run at once.
    int running = 0, most = 0;
    std::function<QCoro::Task<bool>(QString)> probe = [&](QString address) -> QCoro::Task<bool> {
      ++running;
      most = std::max(most, running);
      const int last = address.section(QLatin1Char('.'), -1).toInt();
      QTimer timer;
      timer.setSingleShot(true);
      // Addresses 3, 6, 9 and 12 wait 1 ms and the rest wait 20 ms. Of the slow ones only 10
      // answers true, so five are found and 10 comes last.
      timer.start(last % 3 == 0 ? 1 : 20);  // multiples of 3 answer first
      co_await timer;
      --running;
      co_return last % 3 == 0 || last == 10;
    };
    discovery::Network network;
    for (int n = 1; n <= 12; ++n) network << QStringLiteral("10.9.8.%1").arg(n);
    // A limit of 254 is above the 12 addresses, so all of them start at once and the peak is 12.
    const QStringList found = test::await(discovery::probeAll(network, probe, 254));
    QCOMPARE(most, 12);
    QCOMPARE(found.size(), 5);
    QCOMPARE(found.last(), QStringLiteral("10.9.8.10"));
    QVERIFY(found.indexOf(QStringLiteral("10.9.8.3")) < found.indexOf(QStringLiteral("10.9.8.10")));

    most = 0;
    // With a limit of 4 the peak drops to 4, yet the same five addresses are found.
    const QStringList limited = test::await(discovery::probeAll(network, probe, 4));
    QCOMPARE(most, 4);
    QCOMPARE(limited.size(), 5);
  }
};

// Runs the slots under a core application with no GUI, which none of these tests needs.
QTEST_GUILESS_MAIN(TestWifiSyncRules)
#include "test_wifi_sync_rules.moc"
