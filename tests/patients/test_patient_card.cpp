// The record card of the patients list and the home grid: its texts, kinds
// and chips, and its avatar: which addresses are fetched at all, what shows
// when a picture cannot be had, the avatar service (never asked), and the
// pictures kept on disk between runs.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controls/record_card_painter.h"
#include "services/api/avatar_cache.h"
#include "standins/avatar_standin.h"
#include "standins/http_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "utils/record_rules.h"
#include "utils/trusted_network.h"

using namespace vexo;
using Record = ListPatientsResponseDatum;

namespace {

// Builds a record with id 1. A null argument leaves its field unset, while an empty string sets it
// to empty, so the tables can tell "no phone" from an empty phone.
Record record(const QString& name, const QString& useCase = {}, const QString& phone = {},
              const QString& date = {}, const QString& avatar = {}) {
  Record r;
  r.id = 1;
  if (!name.isNull()) r.nameOfPatient = name;
  if (!useCase.isNull()) r.useCase = useCase;
  if (!phone.isNull()) r.phoneOfPatient = phone;
  if (!date.isNull()) r.dateOfRegistration = date;
  if (!avatar.isNull()) r.avatarUrl = avatar;
  return r;
}

// Encodes a solid square of the colour as PNG bytes in memory, 64 pixels on a side by default.
QByteArray pngOf(const QColor& color, int side = 64) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The reply is built through ScriptedReply::json with the PNG as its body and is then given an
// image/png content type.
test::ScriptedReply pictureReply(const QColor& color) {
  test::ScriptedReply reply = test::ScriptedReply::json(pngOf(color));
  reply.contentType = "image/png";
  return reply;
}

// One card drawn alone, as the grid draws it.
QImage drawCard(const Record& r, AvatarCache* cache) {
  // The card gets an 8-pixel white margin on each side of a 340 x 230 image. Tests compare these
  // images pixel for pixel, so equal images mean identical drawing.
  RecordCardPainter painter(cache);
  painter.setRecords({r});
  QImage image(340, 230, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  painter.paintCard(p, QRect(8, 8, 324, 214), 0, false);
  p.end();
  return image;
}

// A point inside the card's avatar square (away from the initials).
const QPoint kInAvatar(8 + 16 + 4, 8 + 16 + 4);

// True when any arrived signal caught by the spy carries this URL as its first argument; signals
// for other URLs are ignored.
bool arrivedFor(const QSignalSpy& spy, const QString& url) {
  for (const QList<QVariant>& signal : spy)
    if (signal.first().toString() == url) return true;
  return false;
}

}  // namespace

// All tests share one temporary folder, and the avatar disk cache lives in its avatars subfolder.
class PatientCardTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  // Each cache in these tests is pointed at this path, so pictures kept by one cache are found by
  // a later one.
  QString diskFolder() const { return folder.path() + QStringLiteral("/avatars"); }

 private slots:
  void initTestCase() {
    // The bundled fonts are registered so cards draw with the same fonts on every run.
    test::isolateUserFiles();
    bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
    QVERIFY(folder.isValid());
  }

  // Runs after each test. Without it, pictures kept by one test would serve the next, and the
  // avatar origin set in avatarServiceIsNeverAsked would stay in the settings. The reload makes
  // the settings read the environment again.
  void cleanup() {
    QDir(diskFolder()).removeRecursively();
    qunsetenv("VEXO_AVATAR_ORIGIN");
    AppSettings::instance().reload();
  }

  // ---- Texts --------------------------------------------------------------------

  void nameAndInitials_data() {
    // A null name stands for a record with no name field, while "" is a present but empty name.
    QTest::addColumn<QString>("name");  // null: no name at all
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("initials");
    QTest::newRow("missing") << QString() << "Untitled record"
                             << "NA";
    QTest::newRow("empty") << ""
                           << "Untitled record"
                           << "NA";
    QTest::newRow("spaces") << "   "
                            << "Untitled record"
                            << "NA";
    // The line only trims the ends and keeps the inner runs of spaces. The initials take the first
    // letters of the first and last words, upper-cased: ana ... lopez gives AL, and a single word
    // gives one letter.
    QTest::newRow("three words") << "  ana  maria   lopez "
                                 << "ana  maria   lopez"
                                 << "AL";
    QTest::newRow("one word") << "bob"
                              << "bob"
                              << "B";
    // Tabs and new lines split words as spaces do, and those inside the name stay in the line.
    QTest::newRow("tabs and new lines") << "\tjo\n van\t"
                                        << "jo\n van"
                                        << "JV";
    // Upper-casing also works beyond ASCII: é becomes É.
    QTest::newRow("non-ASCII first letter")
        << QString::fromUtf8("émile zola") << QString::fromUtf8("émile zola")
        << QString::fromUtf8("ÉZ");
  }
  void nameAndInitials() {
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(QString, initials);
    // Turns the null case into nullopt so both functions see a missing name.
    const std::optional<QString> value = name.isNull() ? std::nullopt : std::optional(name);
    QCOMPARE(RecordCardPainter::nameLine(value), line);
    QCOMPARE(record_rules::initials(value), initials);
  }

  void kindBadgeAccentAndSubtitle_data() {
    QTest::addColumn<QString>("useCase");  // null: none
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("subtitle");
    const QString patient = QStringLiteral("Patient record.");
    const QString contact = QStringLiteral("Patient record with contact details.");
    const QString events = QStringLiteral("Organize your photos by events");
    // Three spellings of the same use case, upper case with underscores, camel case and lower case
    // with underscores, all give the Event kind.
    QTest::newRow("PERSONAL_PHOTOS") << "PERSONAL_PHOTOS" << QString() << "Event"
                                     << "#0f766e" << events;
    QTest::newRow("personalPhotos") << "personalPhotos" << QString() << "Event"
                                    << "#0f766e" << events;
    QTest::newRow("personal_photos") << "personal_photos" << QString() << "Event"
                                     << "#0f766e" << events;
    // A missing, Doctor or unknown use case falls back to the Patient kind and its accent.
    QTest::newRow("missing") << QString() << QString() << "Patient"
                             << "#041227" << patient;
    QTest::newRow("Doctor") << "Doctor" << QString() << "Patient"
                            << "#041227" << patient;
    QTest::newRow("unknown") << "xyz" << QString() << "Patient"
                             << "#041227" << patient;
    // An empty phone counts as no phone; only a non-empty one switches the patient subtitle to the
    // contact wording.
    QTest::newRow("doctor, empty phone") << "doctor"
                                         << ""
                                         << "Patient"
                                         << "#041227" << patient;
    QTest::newRow("doctor with a phone") << "doctor"
                                         << "555-0100"
                                         << "Patient"
                                         << "#041227" << contact;
    // A research record keeps its own subtitle even when it has a phone.
    QTest::newRow("research with a phone") << "research"
                                           << "555-0100"
                                           << "Research"
                                           << "#7c2d12"
                                           << "Manage your research documents";
    QTest::newRow("excel") << "EXCEL" << QString() << "Spreadsheet"
                           << "#166534"
                           << "Create and manage spreadsheets";
  }
  void kindBadgeAccentAndSubtitle() {
    QFETCH(QString, useCase);
    QFETCH(QString, phone);
    QFETCH(QString, badge);
    QFETCH(QString, accent);
    QFETCH(QString, subtitle);
    const Record r = record(QStringLiteral("Ann"), useCase, phone);
    QCOMPARE(RecordCardPainter::badgeLabel(r), badge);
    QCOMPARE(RecordCardPainter::accent(r).name(), accent);
    // The accent must be fully opaque.
    QCOMPARE(RecordCardPainter::accent(r).alpha(), 255);
    QCOMPARE(RecordCardPainter::subtitle(r), subtitle);
  }

  void chips_data() {
    QTest::addColumn<QString>("useCase");
    QTest::addColumn<QString>("date");   // null: none
    QTest::addColumn<QString>("phone");  // null: none
    QTest::addColumn<QStringList>("chips");
    // Chips come date first, then phone.
    QTest::newRow("date and phone") << "doctor"
                                    << "5/3/2024"
                                    << "555-0100" << QStringList{"5/3/2024", "555-0100"};
    // An empty or missing date shows "No date", and an empty or missing phone adds no chip at all.
    QTest::newRow("empty date, empty phone") << "doctor"
                                             << ""
                                             << "" << QStringList{"No date"};
    QTest::newRow("no date, no phone")
        << "doctor" << QString() << QString() << QStringList{"No date"};
    // A research note still shows its phone.
    QTest::newRow("research with a phone") << "research"
                                           << "1/1/2025"
                                           << "0451" << QStringList{"1/1/2025", "0451"};
  }
  void chips() {
    QFETCH(QString, useCase);
    QFETCH(QString, date);
    QFETCH(QString, phone);
    QFETCH(QStringList, chips);
    QCOMPARE(RecordCardPainter::chipTexts(record(QStringLiteral("Ann"), useCase, phone, date)),
             chips);
  }

  // ---- Avatars --------------------------------------------------------------------

  // A picture that cannot be had leaves the card exactly as a card without
  // an address: the initials on the accent's tint.
  void unloadablePictureDrawsTheInitials_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // A missing page and a 200 reply whose body is not an image both count as unloadable.
    QTest::newRow("404") << 404 << QByteArray("not here");
    QTest::newRow("not a picture") << 200 << QByteArray("<html>hello</html>");
  }
  void unloadablePictureDrawsTheInitials() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    test::HttpStandIn server;
    server.script("GET", "/p.png", test::ScriptedReply::json(body, status));
    const QString url = server.origin() + "/p.png";
    AvatarCache cache(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
    QSignalSpy arrived(&cache, &AvatarCache::arrived);
    const Record with = record(QStringLiteral("Ann Lee"), {}, {}, {}, url);
    // The card with no avatar address is the reference every drawing below is compared with.
    const QImage plain = drawCard(record(QStringLiteral("Ann Lee")), &cache);
    // This first draw asks for the picture; until it arrives, the card shows the initials.
    QCOMPARE(drawCard(with, &cache), plain);  // while it is on its way
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, url), 10000);
    QVERIFY(cache.picture(url).isNull());
    QCOMPARE(drawCard(with, &cache), plain);
    // There is one request in all: the draw after the failure does not fetch again.
    QCOMPARE(server.requests().size(), 1);  // missing is remembered for the run
    // A failed fetch leaves nothing in the disk cache.
    QVERIFY(!QFileInfo::exists(cache.diskFileFor(url)));
  }

  // Addresses that are not http or https are never handed to the network:
  // a file address or a share path would make the system reach for a file
  // or a machine named by outside input.
  void onlyWebAddressesAreFetched() {
    test::HttpStandIn server;
    server.script("GET", "/ok.png", pictureReply(Qt::blue));
    // Installed as the application's network manager; the finished hook below records the URL of
    // each reply it completes.
    auto* network = new TrustedNetworkAccessManager;
    setAppNetworkManager(network);
    QStringList sent;
    connect(network, &QNetworkAccessManager::finished, network,
            [&sent](QNetworkReply* reply) { sent << reply->url().toString(); });
    AvatarCache cache(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
    QSignalSpy arrived(&cache, &AvatarCache::arrived);

    QTemporaryDir files;
    const QString local = files.filePath("face.png");
    {
      QFile f(local);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(pngOf(Qt::red));
    }
    // A file URL, a backslash share path, a double-slash share path, a bare local path, an ftp URL
    // and an http URL with no host.
    const QStringList refused{
        QStringLiteral("file://") + local,          QStringLiteral("\\\\host\\share\\face.png"),
        QStringLiteral("//host/share/face.png"),    local,
        QStringLiteral("ftp://127.0.0.1/face.png"), QStringLiteral("http:///nohost.png")};
    for (const QString& url : refused) {
      // Each address is turned down before any request: isFetchable says no, the card draws as if
      // it had no address, and no picture comes back.
      QVERIFY2(!AvatarCache::isFetchable(url), qPrintable(url));
      const Record r = record(QStringLiteral("Ann Lee"), {}, {}, {}, url);
      QCOMPARE(drawCard(r, &cache), drawCard(record(QStringLiteral("Ann Lee")), &cache));
      QVERIFY(cache.picture(url).isNull());
    }
    // Asked for after the others: once it has arrived, anything they had
    // sent would have ended too.
    const QString web = server.origin() + "/ok.png";
    QVERIFY(cache.picture(web).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, web), 10000);
    // Only the web address reached the network, and arrived fired once, for it alone.
    QCOMPARE(sent, QStringList{web});
    QCOMPARE(arrived.size(), 1);
    QVERIFY(!cache.picture(web).isNull());
    setAppNetworkManager(nullptr);
    delete network;
  }

  // A record that points at the avatar service draws its initials itself:
  // the patient's name is sent nowhere.
  void avatarServiceIsNeverAsked() {
    test::AvatarStandIn service;
    test::HttpStandIn pictures;
    pictures.script("GET", "/ok.png", pictureReply(Qt::blue));
    qputenv("VEXO_AVATAR_ORIGIN", service.origin().toUtf8());
    AppSettings::instance().reload();
    AvatarCache cache(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
    QSignalSpy arrived(&cache, &AvatarCache::arrived);
    // The service is addressed four ways: the name percent-encoded, the name with a raw space, and
    // avatarFallback's two forms.
    const QStringList serviceUrls{service.origin() + "/api/?name=Ann%20Lee",
                                  service.origin() + "/api/?name=Ann Lee",
                                  record_rules::avatarFallback(QStringLiteral("Ann Lee"), true),
                                  record_rules::avatarFallback(QStringLiteral("Ann Lee"), false)};
    const QImage plain = drawCard(record(QStringLiteral("Ann Lee")), &cache);
    for (const QString& url : serviceUrls) {
      // Each one draws exactly like the card with no address and yields no picture.
      QCOMPARE(drawCard(record(QStringLiteral("Ann Lee"), {}, {}, {}, url), &cache), plain);
      QVERIFY(cache.picture(url).isNull());
    }
    // A picture asked for afterwards has come back: the service would have
    // been reached by then.
    const QString web = pictures.origin() + "/ok.png";
    cache.picture(web);
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, web), 10000);
    QCOMPARE(service.requestCount(), 0);
  }

  // The stand-in of the run command answers as the service does.
  void avatarStandInDrawsInitials() {
    test::AvatarStandIn service;
    QNetworkAccessManager network;
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl(service.origin() + "/api/?name=Ann%20Lee")));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("image/png"));
    const QImage image = QImage::fromData(reply->readAll(), "PNG");
    QCOMPARE(image.size(), QSize(test::AvatarStandIn::kSide, test::AvatarStandIn::kSide));
    QCOMPARE(service.names(), QStringList{"Ann Lee"});
    reply->deleteLater();
    QNetworkReply* nameless = network.get(QNetworkRequest(QUrl(service.origin() + "/api/")));
    QTRY_VERIFY_WITH_TIMEOUT(nameless->isFinished(), 10000);
    QCOMPARE(nameless->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    nameless->deleteLater();
    // Both requests are counted, the refused one included.
    QCOMPARE(service.requestCount(), 2);
  }

  // A fetched picture is kept on disk: a later cache (the next run) draws it
  // with its server gone.
  void diskCacheServesTheNextRun() {
    QString url;
    {
      test::HttpStandIn server;
      server.script("GET", "/p.png", pictureReply(Qt::red));
      url = server.origin() + "/p.png";
      AvatarCache first(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
      QSignalSpy arrived(&first, &AvatarCache::arrived);
      // The first call only starts the fetch and returns a null picture.
      QVERIFY(first.picture(url).isNull());
      QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, url), 10000);
      QVERIFY(!first.picture(url).isNull());
      QCOMPARE(server.requests().size(), 1);
    }
    // A cache with cap 0 is built here only to compute the file path for the URL.
    const QString file = AvatarCache(diskFolder(), 0).diskFileFor(url);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(QFileInfo(file).fileName().size(), 64 + 4);  // a SHA-256, never the address
    // Only the user reads them; nothing half-written is left beside them.
    QCOMPARE(QFileInfo(diskFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    // Hidden files count too, so a leftover temporary file would make two.
    QCOMPARE(QDir(diskFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    AvatarCache second(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
    QSignalSpy arrived(&second, &AvatarCache::arrived);
    // Even when the picture is on disk it is not returned at once: the first call gives null and
    // arrived follows.
    QVERIFY(second.picture(url).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, url), 10000);
    const QPixmap picture = second.picture(url);
    QVERIFY(!picture.isNull());
    // Point (40,40) lies inside the 64 x 64 red square.
    QCOMPARE(QColor(picture.toImage().pixel(40, 40)), QColor(Qt::red));
    const QImage drawn = drawCard(record(QStringLiteral("Ann"), {}, {}, {}, url), &second);
    // The kept picture is what the card draws in its avatar square.
    QCOMPARE(QColor(drawn.pixel(kInAvatar)), QColor(Qt::red));
  }

  // A kept file that is no picture is fetched again and replaced.
  void damagedDiskEntryIsFetchedAgain() {
    test::HttpStandIn server;
    server.script("GET", "/p.png", pictureReply(Qt::green));
    const QString url = server.origin() + "/p.png";
    AvatarCache cache(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
    // The folder is made by hand because nothing has been written to it yet.
    QVERIFY(QDir().mkpath(diskFolder()));
    {
      QFile damaged(cache.diskFileFor(url));
      QVERIFY(damaged.open(QIODevice::WriteOnly));
      // Bytes that are not a PNG sit where the cached picture would be.
      damaged.write("half a picture");
    }
    QSignalSpy arrived(&cache, &AvatarCache::arrived);
    cache.picture(url);
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, url), 10000);
    QVERIFY(!cache.picture(url).isNull());
    // The damaged file leads to exactly one fetch, and the file left afterwards decodes as a PNG.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!QImage(cache.diskFileFor(url), "PNG").isNull());
  }

  // Past its cap the folder sheds the pictures used longest ago.
  void diskCacheEvictsTheOldestFirst() {
    test::HttpStandIn server;
    // All three addresses return the same red picture, so their files on disk are the same size.
    for (const char* path : {"/a.png", "/b.png", "/c.png"})
      server.script("GET", path, pictureReply(Qt::red));
    const QString a = server.origin() + "/a.png";
    const QString b = server.origin() + "/b.png";
    const QString c = server.origin() + "/c.png";
    qint64 one = 0;
    {
      // A first cache fetches a and b only to learn the size of one file on disk.
      AvatarCache sizing(diskFolder(), AvatarCache::kDefaultDiskCapBytes);
      QSignalSpy arrived(&sizing, &AvatarCache::arrived);
      sizing.picture(a);
      sizing.picture(b);
      QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, a) && arrivedFor(arrived, b), 10000);
      one = QFileInfo(sizing.diskFileFor(a)).size();
      QVERIFY(one > 0);
      QCOMPARE(QFileInfo(sizing.diskFileFor(b)).size(), one);
    }
    // "a" was used longest ago.
    AvatarCache cache(diskFolder(), 2 * one + one / 2);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Modification times are set by hand so that a is an hour old and b a minute old. Each file is
    // opened first because setFileTime works on an open file.
    const auto setTime = [](const QString& file, const QDateTime& time) {
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    setTime(cache.diskFileFor(a), now.addSecs(-3600));
    setTime(cache.diskFileFor(b), now.addSecs(-60));
    QSignalSpy arrived(&cache, &AvatarCache::arrived);
    cache.picture(c);
    QTRY_VERIFY_WITH_TIMEOUT(arrivedFor(arrived, c), 10000);
    // Only a, the oldest, was removed, and b and c remain.
    QVERIFY(!QFileInfo::exists(cache.diskFileFor(a)));
    QVERIFY(QFileInfo::exists(cache.diskFileFor(b)));
    QVERIFY(QFileInfo::exists(cache.diskFileFor(c)));
  }
};

QTEST_MAIN(PatientCardTest)
#include "test_patient_card.moc"
