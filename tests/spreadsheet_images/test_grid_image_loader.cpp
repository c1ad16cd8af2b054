// The pictures of image cells: which references are read at all, decoding at
// the drawn size, the cache, and web pictures from a stand-in.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "services/media/grid_image_loader.h"
#include "standins/http_standin.h"
#include "support/test_files.h"
#include "support/test_support.h"

using namespace vexo;
using vexo::test::pngOf;

namespace {

constexpr int kWaitMs = 20000;

// Builds a solid RGB32 picture of one colour; the tests only check its size after decoding, or
// which folder it came from, never its pixels.
QImage filled(QSize size, Qt::GlobalColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// Parent folders are made first, so any path under record or outside can be written directly. A
// failing QVERIFY returns only from this helper, and the byte count from write is not checked.
void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Three upright bands, red, green and blue, side by side.
QImage bands(QSize size) {
  // For a width of 300, third is 100, so x 0–99 is red, 100–199 green and 200–299 blue. With a
  // width not divisible by three, the extra columns go to blue.
  QImage image(size, QImage::Format_RGB32);
  const int third = size.width() / 3;
  for (int x = 0; x < size.width(); ++x)
    for (int y = 0; y < size.height(); ++y)
      image.setPixel(x, y,
                     x < third       ? qRgb(255, 0, 0)
                     : x < 2 * third ? qRgb(0, 255, 0)
                                     : qRgb(0, 0, 255));
  return image;
}

}  // namespace

// Every slot builds its own loader, so no cache is shared between them. The files, folder links
// and scripted web server are made once in initTestCase and kept for the whole run.
class GridImageLoaderTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString record;   // the allowed folder
  QString outside;  // a folder beside it
  std::unique_ptr<test::HttpStandIn> web;

  // Waits until the load of `reference` has ended; its state.
  GridImageLoader::State settle(GridImageLoader& loader, const QString& reference, QSize size) {
    // The first call starts the load. It may already come back loaded or failed, from the cache or
    // because the reference was judged refused, and then no wait is needed.
    GridImageLoader::Picture picture = loader.picture(reference, size);
    QSignalSpy ready(&loader, &GridImageLoader::pictureReady);
    if (picture.state == GridImageLoader::State::loading) {
      // QTRY macros return from the enclosing function on failure, which cannot compile in a
      // function returning State. Wrapping the wait in a void lambda keeps it legal, and a timeout
      // still fails the test.
      [&] { QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), kWaitMs); }();
      // Asks again once pictureReady has fired, to read the finished state from the loader's
      // cache.
      picture = loader.picture(reference, size);
    }
    return picture.state;
  }

 private slots:
  void initTestCase() {
    // Rec and Other are siblings under sync/12, so "images/../../Other" starting from Rec ends in
    // the outside folder.
    record = dir.filePath(QStringLiteral("sync/12/Rec"));
    outside = dir.filePath(QStringLiteral("sync/12/Other"));
    // The file holds PNG bytes under a .jpg name; the table expects it to load all the same.
    write(record + QStringLiteral("/images/img_1.jpg"), pngOf(filled({40, 30}, Qt::magenta)));
    // A picture name with text inside: allowed and present, so it can only fail while decoding.
    write(record + QStringLiteral("/images/notes.png"), "not a picture");
    write(outside + QStringLiteral("/secret.png"), pngOf(filled({40, 30}, Qt::cyan)));
    // Three links: link_out sits inside the record but points at an outside file, folder_out
    // points at the whole outside folder, and link_in stays within the record.
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.png"),
                        record + QStringLiteral("/images/link_out.png")));
    QVERIFY(QFile::link(outside, record + QStringLiteral("/images/folder_out")));
    QVERIFY(QFile::link(record + QStringLiteral("/images/img_1.jpg"),
                        record + QStringLiteral("/images/link_in.png")));

    web = std::make_unique<test::HttpStandIn>();
    QVERIFY(web->isRunning());
    // The lambda is called at once (trailing parentheses) just to build the reply value handed to
    // script.
    web->script("GET", "/pic.png", [&] {
      test::ScriptedReply reply;
      reply.body = pngOf(filled({64, 64}, Qt::yellow));
      reply.contentType = "image/png";
      return reply;
    }());
    // A 404 with a body must still end in the failed state.
    web->script("GET", "/gone.png", test::ScriptedReply::json("{}", 404));
    web->script("GET", "/page.png", [] {
      test::ScriptedReply reply;
      reply.body = "<html>no</html>";
      reply.contentType = "text/html";
      return reply;
    }());
    web->script("GET", "/huge.png", [] {
      test::ScriptedReply reply;
      // One byte over kMaxWebBytes, so the cap is tested at its exact edge.
      reply.generatedBytes = GridImageLoader::kMaxWebBytes + 1;
      reply.contentType = "image/png";
      return reply;
    }());
  }

  // What a cell may show: files of the record's folder and web pictures;
  // everything else draws the failed state without a file being opened or
  // a request sent.
  void referenceTable_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("refused");  // judged without reading anything
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("requests");
    const int loaded = int(GridImageLoader::State::loaded);
    const int failed = int(GridImageLoader::State::failed);
    const QString origin = web->origin();
    const QString file = QStringLiteral("file://") + record;
    QTest::newRow("own picture") << file + "/images/img_1.jpg" << false << loaded << 0;
    QTest::newRow("link inside") << file + "/images/link_in.png" << false << loaded << 0;
    QTest::newRow("scheme in capitals")
        << "FILE://" + record + "/images/img_1.jpg" << false << loaded << 0;
    QTest::newRow("not a picture") << file + "/images/notes.png" << false << failed << 0;
    // A missing file is already refused by sourceOf, unlike notes.png, which exists and is refused
    // only by decoding.
    QTest::newRow("missing") << file + "/images/none.png" << true << failed << 0;
    QTest::newRow("another folder") << "file://" + outside + "/secret.png" << true << failed << 0;
    QTest::newRow("climbs out") << file + "/images/../../Other/secret.png" << true << failed << 0;
    QTest::newRow("link out") << file + "/images/link_out.png" << true << failed << 0;
    QTest::newRow("folder link out")
        << file + "/images/folder_out/secret.png" << true << failed << 0;
    // With two slashes, "images" parses as the host, leaving no absolute path inside the folder.
    QTest::newRow("relative") << "file://images/img_1.jpg" << true << failed << 0;
    QTest::newRow("empty path") << "file://" << true << failed << 0;
    QTest::newRow("UNC backslashes") << R"(file://\\127.0.0.1\share\a.png)" << true << failed << 0;
    QTest::newRow("UNC slashes") << "file:////127.0.0.1/share/a.png" << true << failed << 0;
    QTest::newRow("mixed slashes") << R"(file:///\127.0.0.1\share\a.png)" << true << failed << 0;
    QTest::newRow("long path prefix") << R"(file://\\?\C:\sync\a.png)" << true << failed << 0;
    QTest::newRow("device path") << R"(file://\\.\pipe\a)" << true << failed << 0;
    QTest::newRow("windows drive here") << R"(file://C:\sync\12\Rec\a.png)" << true << failed << 0;
    QTest::newRow("bare path") << record + "/images/img_1.jpg" << true << failed << 0;
    // Same host and port as the web server, but with the ftp scheme; a request count of 0 shows
    // nothing reached the server.
    QTest::newRow("ftp") << QString(origin).replace("http:", "ftp:") + "/pic.png" << true << failed
                         << 0;
    QTest::newRow("smb") << "smb://127.0.0.1/share/a.png" << true << failed << 0;
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << true << failed << 0;
    QTest::newRow("script") << "javascript:alert(1)" << true << failed << 0;
    QTest::newRow("typed words") << "my photo" << true << failed << 0;
    QTest::newRow("http without host") << "http:///pic.png" << true << failed << 0;
    // Web rows pass sourceOf whatever their outcome, and each sends exactly one request.
    QTest::newRow("web picture") << web->origin() + "/pic.png" << false << loaded << 1;
    QTest::newRow("web 404") << web->origin() + "/gone.png" << false << failed << 1;
    QTest::newRow("web page") << web->origin() + "/page.png" << false << failed << 1;
    QTest::newRow("web too large") << web->origin() + "/huge.png" << false << failed << 1;
  }
  void referenceTable() {
    QFETCH(QString, reference);
    QFETCH(bool, refused);
    QFETCH(int, state);
    QFETCH(int, requests);
    // A new loader per row, so a result cached for one reference cannot leak into the next row.
    GridImageLoader loader({record});
    // Cleared before sourceOf, so the request count below covers only this row.
    web->clearRequests();
    const bool judgedRefused =
        loader.sourceOf(reference).kind == GridImageLoader::Source::Kind::refused;
    QCOMPARE(judgedRefused, refused);
    if (refused) {
      // Failed at once: nothing was started.
      QCOMPARE(int(loader.picture(reference, {180, 60}).state), state);
      // No pending load shows the failed state was decided without queuing any read or fetch.
      QCOMPARE(loader.pendingCount(), 0);
    } else {
      QCOMPARE(int(settle(loader, reference, {180, 60})), state);
    }
    QCOMPARE(int(web->requests().size()), requests);
  }

  // Without an allowed folder no local file is read at all.
  void noFolderNoFiles() {
    // An empty list of allowed folders refuses even the record's own picture.
    GridImageLoader loader({});
    const QString own = QStringLiteral("file://") + record + QStringLiteral("/images/img_1.jpg");
    QCOMPARE(loader.sourceOf(own).kind, GridImageLoader::Source::Kind::refused);
    // A relative folder does not count as allowed, even though it names the same record.
    GridImageLoader relative({QStringLiteral("sync/12/Rec")});
    QCOMPARE(relative.sourceOf(own).kind, GridImageLoader::Source::Kind::refused);
  }

  // A picture comes at the size asked for: cover crops about the centre,
  // contain keeps it whole; a large photo is never handed over whole.
  void decodesAtTheDrawnSize() {
    const QString wide = record + QStringLiteral("/images/bands.png");
    write(wide, pngOf(bands({300, 100})));
    // Height 100 already fits, so the 300×100 picture is cropped to its centre columns 100–199.
    // Those are all green, so x 2 and x 97 are green.
    const QImage cover = GridImageLoader::decodeFile(wide, {100, 100}, GridImageLoader::Fit::cover);
    QCOMPARE(cover.size(), QSize(100, 100));
    QCOMPARE(QColor(cover.pixel(2, 50)), QColor(Qt::green));
    QCOMPARE(QColor(cover.pixel(97, 50)), QColor(Qt::green));
    const QImage contain =
        GridImageLoader::decodeFile(wide, {100, 100}, GridImageLoader::Fit::contain);
    QCOMPARE(contain.size(), QSize(100, 33));
    QCOMPARE(QColor(contain.pixel(5, 16)).red(), 255);
    QCOMPARE(QColor(contain.pixel(95, 16)).blue(), 255);
    // Contain never enlarges; cover fills whatever the picture's size.
    QCOMPARE(GridImageLoader::decodeFile(wide, {900, 900}, GridImageLoader::Fit::contain).size(),
             QSize(300, 100));
    // Cover scales by the larger ratio, max(600/300, 400/100) = 4, to 1200×400, then crops to
    // 600×400.
    QCOMPARE(GridImageLoader::decodeFile(wide, {600, 400}, GridImageLoader::Fit::cover).size(),
             QSize(600, 400));

    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(photo.save(&buffer, "JPEG", 80));
    // Cover scales by max(360/4000, 120/3000) = 0.09, giving 360×270, then crops the height to
    // 120.
    const QImage small =
        GridImageLoader::decodeBytes(jpeg, {360, 120}, GridImageLoader::Fit::cover);
    QCOMPARE(small.size(), QSize(360, 120));
    // Bytes that do not decode give a null image rather than throwing.
    QVERIFY(GridImageLoader::decodeBytes("junk", {360, 120}, GridImageLoader::Fit::cover).isNull());
  }

  // One load per reference and size; the web picture is fetched once for
  // sizes asked for together.
  void cachesPerReferenceAndSize() {
    GridImageLoader loader({record});
    const QString own = QStringLiteral("file://") + record + QStringLiteral("/images/img_1.jpg");
    QCOMPARE(settle(loader, own, {180, 60}), GridImageLoader::State::loaded);
    // The second call for a settled reference and size returns loaded at once, with no wait.
    const GridImageLoader::Picture again = loader.picture(own, {180, 60});
    QCOMPARE(again.state, GridImageLoader::State::loaded);
    QCOMPARE(again.image.size(), QSize(180, 60));
    // Another size is a load of its own.
    QCOMPARE(settle(loader, own, {360, 120}), GridImageLoader::State::loaded);
    QCOMPARE(loader.picture(own, {360, 120}).image.size(), QSize(360, 120));

    web->clearRequests();
    const QString url = web->origin() + QStringLiteral("/pic.png");
    QSignalSpy ready(&loader, &GridImageLoader::pictureReady);
    // Both sizes are asked for before any events run, so the second size joins the fetch already
    // pending. The request count of 1 at the end shows it.
    QCOMPARE(loader.picture(url, {180, 60}).state, GridImageLoader::State::loading);
    QCOMPARE(loader.picture(url, {90, 30}).state, GridImageLoader::State::loading);
    // Waits for the pending work to drain instead of counting signals, since one fetch may finish
    // both sizes.
    QTRY_COMPARE_WITH_TIMEOUT(loader.pendingCount(), 0, kWaitMs);
    QCOMPARE(loader.picture(url, {180, 60}).image.size(), QSize(180, 60));
    QCOMPARE(loader.picture(url, {90, 30}).image.size(), QSize(90, 30));
    QCOMPARE(int(web->requests().size()), 1);
  }

  // A loader that goes while a web picture is on its way ends the request.
  void goingAwayMidFetch() {
    // The server takes the request but never answers, so the fetch stays open.
    web->script("GET", "/slow.png", [] {
      test::ScriptedReply reply;
      reply.stall = true;
      return reply;
    }());
    web->clearRequests();
    // Built on the heap so it can be destroyed at a chosen moment in the middle of the fetch.
    auto loader = std::make_unique<GridImageLoader>(QStringList{record});
    loader->picture(web->origin() + QStringLiteral("/slow.png"), {180, 60});
    // Waits until the request has reached the server, so the reset below really happens mid-fetch.
    QVERIFY(web->waitForRequests(1, kWaitMs));
    loader.reset();  // nothing may arrive in a freed loader (ASan)
  }

  // Stops the scripted server explicitly once all slots have run.
  void cleanupTestCase() { web.reset(); }
};

// Creates the application and runs the private slots in order, with initTestCase before every test
// and cleanupTestCase after all of them.
QTEST_MAIN(GridImageLoaderTest)
#include "test_grid_image_loader.moc"
