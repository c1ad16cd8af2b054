// The file preview (FilePreView) and its audio insight view: the kind table,
// where the local file comes from on each backend, the error view and
// Retry, the viewers, the header's actions and busy state, and the
// recording's notes with their Markdown kept from reaching anywhere.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QCborMap>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QWheelEvent>

#include "controller/audio_processing_manager.h"
#include "controller/preview_files.h"
#include "controls/elided_label.h"
#include "controls/image_viewer.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "drive/drive_fixture.h"
#include "services/audio/voice_note_files.h"
#include "services/media/audio_player.h"
#include "services/media/media_backend.h"
#include "services/platform/pdf_renderer.h"
#include "services/platform/url_launcher.h"
#include "standins/demo_samples_seed.h"
#include "standins/http_standin.h"
#include "support/loop_lateness.h"
#include "support/test_files.h"
#include "support/test_notices.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "utils/file_kinds.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"
#include "utils/shown_text.h"
#include "view/preview/audio_insight_view.h"
#include "view/preview/file_preview.h"
#include "view/preview/pdf_page_view.h"
#include "view/preview/preview_header.h"
#include "view/preview/selectable_text_view.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// How long a test waits for something to happen (a loaded machine is slow).
constexpr int kWaitMs = 60000;

using test::readFile;
using test::writeFile;

// A ZIP archive of `entries` stored without compression: enough for a Word
// document of the test's own.
QByteArray storedZip(const QList<std::pair<QByteArray, QByteArray>>& entries) {
  // Appends the low `bytes` bytes of `value`, least significant first, as ZIP fields are stored;
  // for example le(out, 0x1234, 2) appends 0x34 and then 0x12, and any higher bytes of `value` are
  // dropped.
  auto le = [](QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
  };
  // Computes the bitwise CRC-32 that ZIP records for each entry. The register starts with all bits
  // set, each byte is folded in one bit at a time with the reflected polynomial, and the result is
  // inverted at the end.
  auto crc32 = [](const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes) {
      c ^= quint8(b);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  // Local headers and their data go into `archive` in entry order. Central directory entries
  // collect in `directory` and are appended only after all entries, because the end record needs
  // the directory's final offset and size.
  QByteArray archive, directory;
  for (const auto& [name, data] : entries) {
    // Taken before the local header is written, so the central directory entry can point back at
    // the start of that header.
    const quint32 offset = quint32(archive.size());
    const quint32 crc = crc32(data);
    // Local file header: signature, version needed (20), flags, method 0 (stored, so the bytes are
    // copied as they are), time and date, CRC, both sizes, name length and an extra-field length
    // of zero; the name and raw data follow.
    le(archive, 0x04034b50, 4);
    le(archive, 20, 2);
    le(archive, 0, 2);  // flags
    le(archive, 0, 2);  // stored
    le(archive, 0, 4);  // time and date
    le(archive, crc, 4);
    // Compressed and uncompressed sizes are the same because nothing is compressed.
    le(archive, quint32(data.size()), 4);
    le(archive, quint32(data.size()), 4);
    le(archive, quint32(name.size()), 2);
    le(archive, 0, 2);
    archive += name + data;
    // Central directory entry. It repeats the local header's fields, adds a "version made by"
    // field, zero comment length and attributes, and ends with the offset of the matching local
    // header.
    le(directory, 0x02014b50, 4);
    le(directory, 20, 2);
    le(directory, 20, 2);
    le(directory, 0, 2);
    le(directory, 0, 2);
    le(directory, 0, 4);
    le(directory, crc, 4);
    le(directory, quint32(data.size()), 4);
    le(directory, quint32(data.size()), 4);
    le(directory, quint32(name.size()), 2);
    // A single 4-byte zero covers two adjacent 2-byte fields, here the extra length and the
    // comment length; the same trick is used on the next line.
    le(directory, 0, 4);  // extra and comment
    le(directory, 0, 4);  // disk and internal attributes
    le(directory, 0, 4);  // external attributes
    le(directory, offset, 4);
    directory += name;
  }
  // The archive size just before the directory is appended is where the directory starts, as the
  // end record must state.
  const quint32 directoryOffset = quint32(archive.size());
  archive += directory;
  // End-of-central-directory record: signature, two zero disk numbers written as one 4-byte zero,
  // the entry count for this disk and in total, the directory size and offset, and a zero comment
  // length.
  le(archive, 0x06054b50, 4);
  le(archive, 0, 4);
  le(archive, quint32(entries.size()), 2);
  le(archive, quint32(entries.size()), 2);
  le(archive, quint32(directory.size()), 4);
  le(archive, directoryOffset, 4);
  le(archive, 0, 2);
  return archive;
}

// Writes a solid PNG of `size`, creating parent folders first. A failed save records a test
// failure; QVERIFY returns only from this helper, so the calling test goes on running.
void writeImage(const QString& path, QSize size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(size, QImage::Format_RGB32);
  image.fill(palette::kindBlue);
  QVERIFY(image.save(path, "PNG"));
}

using test::snackText;
using test::toastText;
// True if any snack bar under the navigator has its "snackKind" property set to "failure". No
// snack bar at all gives false.
bool snackIsFailure(ui::Navigator& nav) {
  for (QWidget* w : nav.findChildren<QWidget*>(QStringLiteral("SnackBar")))
    if (w->property("snackKind").toString() == QLatin1String("failure")) return true;
  return false;
}

QString labelText(const QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

// Collects object names, not captions. The audio view's checks compare these names against wording
// such as "Download Audio".
QStringList buttonLabels(const QWidget* root) {
  QStringList labels;
  for (auto* b : root->findChildren<QPushButton*>()) labels << b->objectName();
  return labels;
}

// Player loads that the tests script (the player is a platform facility).
struct ScriptedPlayer {
  // Checked on every load; clearing it lets the next load succeed, as Retry in
  // playerFailureEndsInTheErrorView relies on.
  QString failure;  // non-empty: the load fails with it
  // Counts each load attempt, whether it succeeds or fails.
  int loads = 0;
};

}  // namespace

// Each test runs between init() and cleanup(). It gets a fresh fixture and navigator, and it
// builds its own drive with the backend it needs before opening any preview.
class FilePreviewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::DriveFixture> fx_;
  // Null until a test calls makeDrive. open() dereferences it, so every test that opens a preview
  // creates the drive first.
  std::unique_ptr<DriveProvider> drive_;
  // Deleted and recreated for each test. A blank bottom page keeps depth 1 after a preview is
  // popped.
  ui::Navigator* nav_ = nullptr;
  ScriptedPlayer player_;

  // Pushes the preview without waiting for it to prepare. `width` sizes the navigator, which is
  // what the header's compact layout and the audio columns react to.
  FilePreView* open(const QString& path, const QString& name, int width = 1200) {
    auto* preview = new FilePreView(*drive_, path, name);
    nav_->resize(width, 800);
    nav_->push(preview);
    return preview;
  }
  // Opens and waits until the preparation has ended.
  FilePreView* openPrepared(const QString& path, const QString& name, int width = 1200) {
    // qWaitFor only reports a timeout. A preview still loading after kWaitMs gets a warning here,
    // and the test's own checks then fail.
    FilePreView* preview = open(path, name, width);
    if (!QTest::qWaitFor([&] { return !preview->isLoading(); }, kWaitMs))
      qWarning("the preview did not finish preparing");
    return preview;
  }
  // Absolute path of a drive-relative path under the fixture's root, where the device backend
  // keeps its files.
  QString device(const QString& relative) const { return fx_->root() + "/" + relative; }

 private slots:
  // Runs once, before any test. It chooses the media backend, registers the PDF plug-in, points
  // user files at an isolated location and loads the bundled fonts before any view is built.
  void initTestCase() {
    media_backend::ensureChosen();  // as the start-up chooses it
    PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));
    test::isolateUserFiles();
    bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
    // Messages stay up for a minute, so snackText and toastText still find them when a check runs
    // after a wait.
    messages::snackBarDurationMs() = 60000;
    messages::toastDurationMs() = 60000;
  }

  // The PDF plug-in answers in call order: once this is answered, what the
  // previews sent it (a worker started ahead, closes) has been too.
  void cleanupTestCase() { test::await(PdfRenderer::stats()); }

  // Every test starts with a scripted player loader. Recordings then never reach the real media
  // backend unless a test clears the loader itself, as clickOnTheProgressBarSeeks and the demo
  // test do.
  void init() {
    fx_ = std::make_unique<test::DriveFixture>();
    player_ = {};
    // The loader captures `this`, and player_ is reset just above, so counts and failures never
    // carry over from an earlier test.
    FilePreView::setPlayerLoaderForTest([this](AudioPlayer&, QString) -> QCoro::Task<void> {
      ++player_.loads;
      if (!player_.failure.isEmpty()) throw Exception(player_.failure);
      co_return;
    });
    nav_ = new ui::Navigator;
    nav_->push(new QWidget);
    nav_->show();
  }

  // The navigator, and with it every preview holding a reference to *drive_, is deleted before the
  // drive and the fixture. The fake channels are removed because their handlers capture the
  // finished test's locals by reference.
  void cleanup() {
    delete nav_;
    drive_.reset();
    fx_.reset();
    FilePreView::setPlayerLoaderForTest({});
    test::removeFakeChannel(QStringLiteral("vexo/file_dialogs"));
    test::removeFakeChannel(QStringLiteral("vexo/share"));
    test::removeFakeChannel(QStringLiteral("vexo/browser_launch"));
  }

  // ---- The kind table -----------------------------------------------------------------

  void kindTable_data() {
    // Each row gives a file name and what it must map to: the bare extension, the viewer, the icon
    // and the colour.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("viewer");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("color");
    using V = FilePreView::Viewer;
    // Rows cover case folding ("Report.PDF" gives "pdf", "a.WAV" gives "wav"), the last suffix
    // only ("backup.tar.gz" gives "gz"), and names with no usable extension ("README" and ".env"
    // both give "").
    QTest::newRow("png") << "scan.png"
                         << "png" << int(V::image) << int(Icon::image) << palette::kindBlue;
    QTest::newRow("heic") << "IMG_1.heic"
                          << "heic" << int(V::image) << int(Icon::image) << palette::kindBlue;
    QTest::newRow("capital PDF") << "Report.PDF"
                                 << "pdf" << int(V::pdf) << int(Icon::pdf) << palette::kindRed;
    QTest::newRow("docx") << "letter.docx"
                          << "docx" << int(V::text) << int(Icon::document) << palette::kindGrey;
    QTest::newRow("txt") << "notes.txt"
                         << "txt" << int(V::text) << int(Icon::file) << palette::kindGrey;
    QTest::newRow("m4a") << "voice.m4a"
                         << "m4a" << int(V::audio) << int(Icon::audio) << palette::kindOrange;
    QTest::newRow("wav") << "a.WAV"
                         << "wav" << int(V::audio) << int(Icon::audio) << palette::kindOrange;
    QTest::newRow("mp4") << "clip.mp4"
                         << "mp4" << int(V::unavailable) << int(Icon::video) << palette::kindPurple;
    QTest::newRow("old Word") << "old.doc"
                              << "doc" << int(V::unavailable) << int(Icon::document)
                              << palette::kindGrey;
    QTest::newRow("xlsx") << "book.xlsx"
                          << "xlsx" << int(V::unavailable) << int(Icon::tableThin)
                          << palette::kindGrey;
    QTest::newRow("tar.gz") << "backup.tar.gz"
                            << "gz" << int(V::unavailable) << int(Icon::file) << palette::kindGrey;
    QTest::newRow("no extension") << "README"
                                  << "" << int(V::unavailable) << int(Icon::file)
                                  << palette::kindGrey;
    QTest::newRow("leading dot only")
        << ".env"
        << "" << int(V::unavailable) << int(Icon::file) << palette::kindGrey;
  }
  // Checks that the extension helper and all table lookups agree for one name. _isAudioFile must
  // be true exactly when the viewer is the audio one, so the two cannot drift apart.
  void kindTable() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(int, viewer);
    QFETCH(int, icon);
    QFETCH(QColor, color);
    // The extension is taken from the name first. The lookups below are then fed that bare
    // extension, not the file name.
    QCOMPARE(file_kinds::bareExtensionOf(name), extension);
    const FilePreView::Kind kind = FilePreView::kindOf(extension);
    QCOMPARE(int(kind.viewer), viewer);
    QCOMPARE(int(FilePreView::_getFileIcon(extension)), icon);
    QCOMPARE(FilePreView::_getFileColor(extension), color);
    QCOMPARE(FilePreView::_isAudioFile(extension), viewer == int(FilePreView::Viewer::audio));
  }

  // ---- Where the local file comes from ---------------------------------------------------

  // A full device path opens as it is; a drive path opens under the root;
  // neither shows the error view, and Retry finds the file once it is there.
  void deviceFileByFullPathOrUnderRoot() {
    // The device backend reads files from the fixture's root, with no download involved.
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/notes.txt"), "under the root");
    // A file outside the drive's root, reached only by its full path.
    const QString elsewhere = fx_->scratch.filePath(QStringLiteral("outside/plain.txt"));
    writeFile(elsewhere, "full path");

    FilePreView* full = openPrepared(elsewhere, QStringLiteral("plain.txt"));
    // The full path is used unchanged as the local file, with no root put in front of it.
    QCOMPARE(full->localFile().value_or(QString()), elsewhere);
    QCOMPARE(full->textContent().value_or(QString()), QStringLiteral("full path"));
    nav_->pop();

    FilePreView* relative =
        openPrepared(QStringLiteral("12/Ann/notes.txt"), QStringLiteral("notes.txt"));
    // Compared as canonical paths, so two spellings of the same file still match.
    QCOMPARE(QFileInfo(relative->localFile().value_or(QString())).canonicalFilePath(),
             QFileInfo(device("12/Ann/notes.txt")).canonicalFilePath());
    auto* text = relative->findChild<SelectableTextView*>(QStringLiteral("previewText"));
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("under the root"));
    // The text body is set at 14 pixels with a line height of 160.0 on its paragraphs; several
    // tests below check this same value.
    QCOMPARE(text->document()->defaultFont().pixelSize(), 14);
    QCOMPARE(text->document()->firstBlock().blockFormat().lineHeight(), 160.0);
  }

  // The file does not exist when the preview opens. The first preparation ends in the error view,
  // and Retry succeeds once the file has been written.
  void missingDeviceFileShowsErrorViewThenRetry() {
    drive_ = fx_->makeDrive(StorageBackend::device);
    const QString path = QStringLiteral("12/Ann/later.txt");
    FilePreView* preview = openPrepared(path, QStringLiteral("later.txt"));
    QCOMPARE(labelText(preview, "errorTitle"), QStringLiteral("Failed to Load File"));
    // The message is a fixed prefix, then the exception as text ("Exception: ..."), then the drive
    // path that could not be found.
    QCOMPARE(labelText(preview, "errorText"),
             QStringLiteral("Failed to load file: Exception: File not found locally: ") + path);
    // A failed preparation leaves no local file.
    QVERIFY(!preview->localFile());

    writeFile(device(path), "arrived");
    // The spy is made before the click, so a quick prepared signal cannot be missed.
    QSignalSpy prepared(preview, &FilePreView::prepared);
    preview->findChild<QPushButton*>(QStringLiteral("retryButton"))->click();
    // A single prepared signal is expected for the one Retry.
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kWaitMs);
    QVERIFY(!preview->errorText());
    // Success removes the error view's widgets instead of only hiding them, so findChild gives
    // null.
    QVERIFY(!preview->findChild<QLabel*>(QStringLiteral("errorTitle")));
    QCOMPARE(preview->textContent().value_or(QString()), QStringLiteral("arrived"));
  }

  // A cloud text file comes through the storage stand-in into a private
  // copy; a failed download ends in the error view, and Retry makes a new
  // copy.
  void cloudFileThroughTheStandIn() {
    drive_ = fx_->makeDrive(StorageBackend::cloud);
    const QString object = QStringLiteral("12/Ann/report.txt");
    fx_->storage.putObject(object, "from the cloud", QStringLiteral("text/plain"));
    // A one-time 404 on this object's download: the first attempt fails, and the download after
    // Retry gets the stored bytes.
    test::StorageStandIn::Failure refusal;
    refusal.operation = test::StorageStandIn::kDownload;
    refusal.name = object;
    refusal.status = 404;
    refusal.body = R"({"error":{"code":404,"message":"Not Found"}})";
    refusal.times = 1;
    fx_->storage.addFailure(refusal);

    FilePreView* preview = openPrepared(object, QStringLiteral("report.txt"));
    QCOMPARE(labelText(preview, "errorTitle"), QStringLiteral("Failed to Load File"));
    QVERIFY2(labelText(preview, "errorText")
                 .startsWith(QStringLiteral("Failed to load file: Exception: ")),
             qPrintable(labelText(preview, "errorText")));
    QVERIFY(labelText(preview, "errorText").contains(QStringLiteral("404")));

    QSignalSpy prepared(preview, &FilePreView::prepared);
    preview->findChild<QPushButton*>(QStringLiteral("retryButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kWaitMs);
    QCOMPARE(preview->textContent().value_or(QString()), QStringLiteral("from the cloud"));
    const QString first = preview->localFile().value_or(QString());
    QVERIFY(first.startsWith(preview_files::copiesFolder() + QLatin1Char('/')));
    QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("preview_")));
    QVERIFY(QFileInfo(first).fileName().endsWith(QStringLiteral("_report.txt")));
    // Two downloads were made: the refused one and the one after Retry.
    QCOMPARE(fx_->storage.requestCount(test::StorageStandIn::kDownload), 2);

    // A second preview of the same object is a copy of its own.
    FilePreView* again = openPrepared(object, QStringLiteral("report.txt"));
    // A second preview downloads into a new file. The first copy is neither reused nor
    // overwritten, and both hold the object's bytes.
    QVERIFY(again->localFile());
    QVERIFY(*again->localFile() != first);
    QCOMPARE(readFile(*again->localFile()), QByteArray("from the cloud"));
    QCOMPARE(readFile(first), QByteArray("from the cloud"));
  }

  // The screen closes while the copy is still downloading: the copy's
  // arrival finds no screen and changes nothing.
  void resultsAfterClosingAreDropped() {
    // The download is slowed down: 64 KiB in 4096-byte chunks every 20 ms takes 16 chunks, about
    // 320 ms, which leaves time to close the screen before it finishes.
    drive_ = fx_->makeDrive(StorageBackend::cloud);
    const QString object = QStringLiteral("12/Ann/slow.txt");
    fx_->storage.putObject(object, QByteArray(64 * 1024, 'a'), QStringLiteral("text/plain"));
    test::StorageStandIn::Failure slow;
    slow.operation = test::StorageStandIn::kDownload;
    slow.name = object;
    slow.chunked = true;
    slow.chunkBytes = 4096;
    slow.chunkIntervalMs = 20;
    fx_->storage.addFailure(slow);
    // A QPointer becomes null once the preview is deleted, which the check after the pop waits
    // for.
    QPointer<FilePreView> preview = open(object, QStringLiteral("slow.txt"));
    // The pop happens only after the download has started, so it lands in the middle of the
    // transfer.
    QTRY_COMPARE_WITH_TIMEOUT(fx_->storage.requestCount(test::StorageStandIn::kDownload), 1,
                              kWaitMs);
    nav_->pop();
    QTRY_VERIFY_WITH_TIMEOUT(!preview, kWaitMs);
    // The copy lands whole in the private folder although nobody shows it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
          // The lambda is called again on every poll, because QTRY re-evaluates the whole
          // expression. It looks for a copy of the full 64 KiB ending in "_slow.txt".
          for (const QFileInfo& f : QDir(preview_files::copiesFolder()).entryInfoList(QDir::Files))
            if (f.fileName().endsWith(QStringLiteral("_slow.txt")) && f.size() == 64 * 1024)
              return true;
          return false;
        }(),
        kWaitMs);
  }

  // ---- Viewers ---------------------------------------------------------------------------

  void unavailableCards_data() {
    // The shown line quotes the bare extension; with no extension this gives ". files". A
    // summary's ".md" gets no viewer of its own.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("mp4") << "clip.mp4"
                         << "Preview not available for .mp4 files";
    QTest::newRow("no extension") << "README"
                                  << "Preview not available for . files";
    QTest::newRow("old Word") << "old.doc"
                              << "Preview not available for .doc files";
    QTest::newRow("a voice note's summary") << "voice_note_1700000000000.m4a.summary.md"
                                            << "Preview not available for .md files";
  }
  // The card shows the whole name, the "not available" line and an Open button. It never reads the
  // file as text, whatever bytes it holds.
  void unavailableCards() {
    QFETCH(QString, name);
    QFETCH(QString, line);
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/" + name), "bytes");
    FilePreView* preview = openPrepared("12/Ann/" + name, name);
    auto* shownName = preview->findChild<ElidedLabel*>(QStringLiteral("unavailableName"));
    QVERIFY(shownName);
    QCOMPARE(shownName->text(), name);
    // The name is drawn whole within the card: broken where it must be,
    // never clipped at either side.
    QTRY_VERIFY(shownName->isVisible() && shownName->width() > 0);
    // Joined, the shown lines must give back the exact name, so nothing is dropped or replaced by
    // an ellipsis. Each line must also fit within the label's width.
    const QStringList lines = shownName->shownLines();
    QCOMPARE(lines.join(QString()), name);
    const QFontMetrics metrics(shownName->font());
    for (const QString& piece : lines)
      QVERIFY2(metrics.horizontalAdvance(piece) <= shownName->width(), qPrintable(piece));
    // The label must lie wholly within its parent, not clipped on either side.
    QVERIFY(shownName->parentWidget()->rect().contains(shownName->geometry()));
    QCOMPARE(labelText(preview, "unavailableLine"), line);
    QVERIFY(!preview->textContent());  // a .doc is never read as text
    // The card offers its own Open button, found by the name "openExternal" and separate from the
    // header's actions.
    auto* open = preview->findChild<QPushButton*>(QStringLiteral("openExternal"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("Open with External App"));
  }

  // A Word document that holds only a picture (a scan saved as Word) says
  // that it has no text instead of showing an empty page.
  void aWordDocumentOfPicturesOnlySaysSo() {
    // document.xml holds one paragraph with only a drawing run and one empty paragraph, so there
    // is no text to extract.
    drive_ = fx_->makeDrive(StorageBackend::device);
    const QByteArray picturesOnly =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:body><w:p><w:r><w:drawing/></w:r></w:p><w:p/></w:body></w:document>)";
    // The archive has that single entry, stored uncompressed by storedZip.
    writeFile(device(QStringLiteral("12/Ann/scan.docx")),
              storedZip({{"word/document.xml", picturesOnly}}));
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/scan.docx"), QStringLiteral("scan.docx"));
    // Having no text is not an error: the text view shows a notice instead of the error view.
    QVERIFY(!preview->errorText());
    auto* text = preview->findChild<SelectableTextView*>(QStringLiteral("previewText"));
    QVERIFY(text);
    QCOMPARE(text->document()->toPlainText(), QStringLiteral("This document has no text to show."));
  }

  // Bytes the renderer cannot open leave no error view, a page count of 0 and an empty page text,
  // while the header still names the kind "PDF".
  void pdfPageIndicator() {
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/broken.pdf"), "not a pdf at all");
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/broken.pdf"), QStringLiteral("broken.pdf"));
    // A document the renderer cannot open keeps the indicator hidden.
    QVERIFY(!preview->errorText());
    QCOMPARE(preview->pageCount(), 0);
    QCOMPARE(preview->header()->pageText(), QString());
    QCOMPARE(labelText(preview->header(), "kindLabel"), QStringLiteral("PDF"));
  }

  // The image viewer decodes off the UI thread, opens fitted, zooms about
  // the pointer, fits again on a double click, and has its own failure
  // state for bytes it cannot decode.
  void imageViewerFitsZoomsAndFails() {
    // An 800x400 picture fitted into a 400x400 viewer is scaled by 0.5 to 400x200 and centred
    // vertically: (400 - 200) / 2 = 100 from the top, so QRectF(0, 100, 400, 200).
    const QString png = fx_->scratch.filePath(QStringLiteral("wide.png"));
    writeImage(png, QSize(800, 400));
    ImageViewer viewer;
    viewer.resize(400, 400);
    viewer.show();
    QSignalSpy loaded(&viewer, &ImageViewer::loaded);
    viewer.open(png);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWaitMs);
    QCOMPARE(viewer.state(), ImageViewer::State::shown);
    QCOMPARE(viewer.pictureRect(), QRectF(0, 100, 400, 200));

    // The pointer's place on the picture in units of its width: ((100 - 0) / 400, (150 - 100) /
    // 400) = (0.25, 0.125). Zooming about the pointer must keep both fractions.
    const QPointF pointer(100, 150);
    const QPointF before =
        (pointer - viewer.pictureRect().topLeft()) / viewer.pictureRect().width();
    // An angle delta of 240 is two notches of 120 each, scrolled forward, which must zoom in.
    QWheelEvent wheel(pointer, viewer.mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer, &wheel);
    QVERIFY(viewer.zoom() > 1.0);
    const QPointF after = (pointer - viewer.pictureRect().topLeft()) / viewer.pictureRect().width();
    QVERIFY(qAbs(before.x() - after.x()) < 1e-6 && qAbs(before.y() - after.y()) < 1e-6);

    // A double click returns to zoom 1 and the same fitted rectangle as after loading.
    QTest::mouseDClick(&viewer, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(viewer.zoom(), 1.0);
    QCOMPARE(viewer.pictureRect(), QRectF(0, 100, 400, 200));

    const QString heic = fx_->scratch.filePath(QStringLiteral("IMG_1.heic"));
    // Bytes the viewer cannot decode. The explicit length of 12 is needed because the literal
    // starts with zero bytes, which would otherwise end it at once.
    writeFile(heic, QByteArray("\x00\x00\x00\x18"
                               "ftypheic",
                               12) +
                        QByteArray(64, '\x01'));
    ImageViewer failing;
    failing.resize(300, 300);
    failing.show();
    QSignalSpy failed(&failing, &ImageViewer::failed);
    failing.open(heic);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
    QCOMPARE(failing.state(), ImageViewer::State::failed);
    // Failure has its own visible child, separate from the preview's error view.
    QVERIFY(failing.findChild<QWidget*>(QStringLiteral("imageFailure"))->isVisible());
  }

  // ---- Header ------------------------------------------------------------------------------

  void narrowHeaderShowsIconButtons() {
    // At width 699 the header is compact; x.txt need not exist, since the header shows with the
    // error view too. The actions come in the order Download, Share, Open.
    drive_ = fx_->makeDrive(StorageBackend::device);
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/x.txt"), QStringLiteral("x.txt"), 699);
    const QStringList labels = {"Download", "Share", "Open"};
    QVERIFY(preview->header()->isCompact());
    for (int i = 0; i < 3; ++i) {
      QPushButton* action = preview->header()->actions().at(i);
      // Compact buttons show no caption and carry it as a tooltip instead; the wide header swaps
      // the two.
      QCOMPARE(action->text(), QString());
      QCOMPARE(action->toolTip(), labels.at(i));
    }
    // Compact turns off at 700, so the switch happens between 699 and 700 pixels.
    nav_->resize(700, 800);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->header()->isCompact(), kWaitMs);
    for (int i = 0; i < 3; ++i) {
      QPushButton* action = preview->header()->actions().at(i);
      QCOMPARE(action->text(), labels.at(i));
      QCOMPARE(action->toolTip(), QString());
    }
  }

  // While Download runs (here: the save dialog is open), the busy layer
  // covers the screen and every header action and the back button are
  // disabled; cancelling the dialog ends it without a message.
  void busyDisablesHeaderAndBack() {
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/a.txt"), "a");
    // The reply is kept and not answered, so the save dialog stays open and Download stays busy
    // until the test answers it.
    ui::BinaryMessenger::Reply pending;
    ui::BinaryMessenger::setMockPlatformHandler(
        QStringLiteral("vexo/file_dialogs"),
        [&](const QByteArray&, ui::BinaryMessenger::Reply reply) { pending = std::move(reply); });
    FilePreView* preview = openPrepared(QStringLiteral("12/Ann/a.txt"), QStringLiteral("a.txt"));
    PreviewHeader* header = preview->header();
    QVERIFY(header->backButton()->isEnabled());

    // Action 0 is Download, which first asks the file dialogs channel for a save path.
    header->actions().at(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(bool(pending), kWaitMs);
    QVERIFY(preview->isBusy());
    QVERIFY(!header->backButton()->isEnabled());
    for (QPushButton* action : header->actions()) QVERIFY(!action->isEnabled());
    auto* layer = preview->findChild<QWidget*>(QStringLiteral("veil"));
    QVERIFY(layer->isVisible());
    // The veil covers the whole preview, has no buttons of its own and shows only the
    // "Processing..." label.
    QCOMPARE(layer->geometry(), preview->rect());
    QVERIFY(buttonLabels(layer).isEmpty());
    QVERIFY(layer->findChildren<QLabel*>().first()->text() == QStringLiteral("Processing..."));

    // A null answer is a cancelled dialog. Busy ends, everything is enabled again and no toast
    // appears.
    pending(ui::encodeSuccess(QCborValue(QCborValue::Null)));
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isBusy(), kWaitMs);
    QVERIFY(header->backButton()->isEnabled());
    for (QPushButton* action : header->actions()) QVERIFY(action->isEnabled());
    QVERIFY(!layer->isVisible());
    QCOMPARE(toastText(*nav_), QString());
  }

  // A file the offline explorer hands over by its full path is saved from
  // where it lies (the drive takes only paths under its root).
  void downloadOfFullDevicePath() {
    // The source lies outside the drive's root and is saved by reading that full path directly.
    drive_ = fx_->makeDrive(StorageBackend::device);
    const QString source = fx_->scratch.filePath(QStringLiteral("outside/scan.txt"));
    writeFile(source, "scan bytes");
    const QString target = fx_->scratch.filePath(QStringLiteral("saved/scan copy.txt"));
    QDir().mkpath(QFileInfo(target).path());
    QString suggested;
    // The handler answers every method with the target. It records the suggested name only when
    // the save path is asked for.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString& method, const QCborValue& args) -> QCborValue {
                        if (method == QLatin1String("getSavePath"))
                          suggested =
                              args.toMap().value(QStringLiteral("suggestedName")).toString();
                        return target;
                      });
    FilePreView* preview = openPrepared(source, QStringLiteral("scan.txt"));
    preview->header()->actions().at(0)->click();
    // The toast names the file that was saved ("scan.txt"), not the chosen target name "scan
    // copy.txt".
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*nav_), QStringLiteral("File saved: scan.txt"), kWaitMs);
    QCOMPARE(suggested, QStringLiteral("scan.txt"));
    QCOMPARE(readFile(target), QByteArray("scan bytes"));
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isBusy(), kWaitMs);
  }

  // A tap on free space slides the header away under the body and back.
  void tapOnFreeSpaceTogglesHeader() {
    // none.txt does not exist: the body is the error view, and a tap on its free space still
    // toggles the header.
    drive_ = fx_->makeDrive(StorageBackend::device);
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/none.txt"), QStringLiteral("none.txt"));
    QWidget* body = preview->findChild<QWidget*>(QStringLiteral("previewBody"));
    const int headerHeight = preview->header()->height();
    // A tap at (4, 4) hides the header at once. Its position then animates to twice its own
    // height, the value the check below waits for.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!preview->isHeaderShown());
    QTRY_COMPARE_WITH_TIMEOUT(preview->header()->y(), 2 * headerHeight, kWaitMs);
    // A control takes its own taps.
    preview->header()->actions().at(2)->click();
    QVERIFY(!preview->isHeaderShown());
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(preview->isHeaderShown());
    QTRY_COMPARE_WITH_TIMEOUT(preview->header()->y(), 0, kWaitMs);
  }

  // Share hands the local copy to the sharing facility with the name as
  // the subject; its failure (no mail program) is shown in a red snack bar.
  void shareHandsOverTheCopyAndShowsItsFailure() {
    // The share handler records each call with its method name added. It throws when `fail` is
    // set, to stand for a platform without a mail program.
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/a.txt"), "a");
    QList<QCborMap> calls;
    bool fail = false;
    test::fakeChannel(
        QStringLiteral("vexo/share"),
        [&](const QString& method, const QCborValue& args) -> QCborValue {
          QCborMap call = args.toMap();
          call.insert(QStringLiteral("method"), method);
          calls << call;
          if (fail) throw Exception(QStringLiteral("No mail program is set up to share files"));
          return {};
        });
    FilePreView* preview = openPrepared(QStringLiteral("12/Ann/a.txt"), QStringLiteral("a.txt"));
    preview->header()->actions().at(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isBusy(), kWaitMs);
    QCOMPARE(calls[0].value(QStringLiteral("method")).toString(), QStringLiteral("share"));
    QCOMPARE(calls[0].value(QStringLiteral("subject")).toString(), QStringLiteral("a.txt"));
    // Only the preview's local file is handed over, as a one-element path list.
    QCOMPARE(calls[0].value(QStringLiteral("paths")).toArray().toVariantList(),
             QVariantList({*preview->localFile()}));
    QCOMPARE(snackText(*nav_), QString());

    fail = true;
    preview->header()->actions().at(1)->click();
    // The exception's message is shown as it is, without the "Exception:" prefix seen in the error
    // view.
    QTRY_COMPARE_WITH_TIMEOUT(snackText(*nav_),
                              QStringLiteral("No mail program is set up to share files"), kWaitMs);
    QVERIFY(snackIsFailure(*nav_));
    // Busy has already ended when the failure is shown.
    QVERIFY(!preview->isBusy());
  }

  // Open hands a document to its default application; any other file is
  // never opened: it is saved where the user chooses, and the user is told.
  void openHandsOnlyDocumentsOver_data() {
    // Each row has a name, whether the owner execute bit is set, and whether Open may hand the
    // file to its default application. Only a document with no execute bit is opened.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executeBit");
    QTest::addColumn<bool>("opened");
    QTest::newRow("document") << "notes.txt" << false << true;
    QTest::newRow("shell script") << "setup.sh" << false << false;
    QTest::newRow("Windows program") << "Setup.EXE" << false << false;
    QTest::newRow("HTML application") << "page.hta" << false << false;
    QTest::newRow("internet shortcut") << "site.url" << false << false;
    QTest::newRow("disk image") << "disk.iso" << false << false;
    QTest::newRow("execute bit") << "tool.txt" << true << false;
  }
  void openHandsOnlyDocumentsOver() {
    QFETCH(QString, name);
    QFETCH(bool, executeBit);
    QFETCH(bool, opened);
    drive_ = fx_->makeDrive(StorageBackend::device);
    const QString file = device("12/Ann/" + name);
    // Every file starts with the same script line, so only the name and the execute bit decide how
    // Open behaves.
    writeFile(file, "#!/bin/sh\n");
    if (executeBit)
      QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner));
    QStringList calls;
    // Records each launch as "method:path" and reports success.
    test::fakeChannel(QStringLiteral("vexo/browser_launch"),
                      [&](const QString& called, const QCborValue& args) -> QCborValue {
                        calls << called + ":" +
                                     args.toMap().value(QStringLiteral("path")).toString();
                        return true;
                      });
    QString suggested;
    // Records the suggested name and answers empty, which cancels the save dialog.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString&, const QCborValue& args) -> QCborValue {
                        suggested = args.toMap().value(QStringLiteral("suggestedName")).toString();
                        return {};  // cancelled
                      });
    FilePreView* preview = openPrepared("12/Ann/" + name, name);
    preview->header()->actions().at(2)->click();
    // Opened: exactly one openFile call with the local file, and no snack bar. Refused: the save
    // dialog is offered with the name, the saved-not-opened notice appears, busy ends, and the
    // launcher is never called.
    if (opened) {
      QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, kWaitMs);
      QCOMPARE(calls.first(), "openFile:" + *preview->localFile());
      QCOMPARE(snackText(*nav_), QString());
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(suggested, name, kWaitMs);
      QCOMPARE(snackText(*nav_), FilePreView::savedNotOpenedNotice());
      QTRY_VERIFY_WITH_TIMEOUT(!preview->isBusy(), kWaitMs);
      QCOMPARE(calls, QStringList());
    }
  }

  // A program that cannot open the file is reported, not passed over.
  void openFailureIsTold() {
    // An .mkv gets the unavailable card. Its Open button fails in the launcher, and the
    // PlatformException's message is shown in a failure snack bar.
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/clip.mkv"), "video");
    test::fakeChannel(QStringLiteral("vexo/browser_launch"),
                      [&](const QString&, const QCborValue&) -> QCborValue {
                        throw PlatformException(
                            QStringLiteral("no-application"),
                            QStringLiteral("No application could open this file"));
                      });
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/clip.mkv"), QStringLiteral("clip.mkv"));
    preview->findChild<QPushButton*>(QStringLiteral("openExternal"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(snackText(*nav_),
                              QStringLiteral("No application could open this file"), kWaitMs);
    QVERIFY(snackIsFailure(*nav_));
  }

  // Only a recording makes a player: nothing else touches the media back
  // end (a missing one ends the program on some systems).
  void onlyRecordingsHaveAPlayer_data() {
    // Only the m4a row expects a player; pdf, image, text and video previews must create no
    // AudioPlayer child.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("player");
    QTest::newRow("pdf") << "a.pdf" << false;
    QTest::newRow("image") << "a.png" << false;
    QTest::newRow("text") << "a.txt" << false;
    QTest::newRow("video") << "a.mp4" << false;
    QTest::newRow("recording") << "a.m4a" << true;
  }
  void onlyRecordingsHaveAPlayer() {
    QFETCH(QString, name);
    QFETCH(bool, player);
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/" + name), "bytes");
    FilePreView* preview = openPrepared("12/Ann/" + name, name);
    QCOMPARE(preview->findChildren<AudioPlayer*>().size(), player ? 1 : 0);
  }

  // ---- The audio insight view ---------------------------------------------------------------

  void formatDuration_data() {
    // Under an hour the form is mm:ss with two-digit minutes, from an hour on it is h:mm:ss.
    // Seconds are truncated: 59999 ms gives "00:59", and 36001 s gives "10:00:01".
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("65 s") << qint64(65'000) << "01:05";
    QTest::newRow("just under a minute") << qint64(59'999) << "00:59";
    QTest::newRow("1 h 5 min 7 s") << qint64((3600 + 5 * 60 + 7) * 1000) << "1:05:07";
    QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000) << "59:59";
    QTest::newRow("an hour") << qint64(3600 * 1000) << "1:00:00";
    QTest::newRow("ten hours") << qint64(10 * 3600 * 1000 + 1000) << "10:00:01";
  }
  void formatDuration() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(AudioInsightView::_formatDuration(ms), text);
  }

  // A recording without notes: both placeholders, no note downloads, the
  // link strip all the same; the player's time and slider follow its events.
  void recordingWithoutNotes() {
    // The scripted loader succeeds, so the view is built after exactly one load.
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/voice.m4a"), "audio");
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/voice.m4a"), QStringLiteral("voice.m4a"));
    auto* view = preview->findChild<AudioInsightView*>();
    QVERIFY(view);
    // No job exists for this recording, so the placeholders say there is none and never promise
    // one.
    QCOMPARE(player_.loads, 1);
    // No job makes them: none is promised.
    QCOMPARE(labelText(view, "summaryPlaceholder"),
             QStringLiteral("No summary for this recording."));
    QCOMPARE(labelText(view, "transcriptPlaceholder"),
             QStringLiteral("No transcript for this recording."));
    QVERIFY(view->findChild<QLabel*>(QStringLiteral("summaryPlaceholder"))->font().italic());
    QCOMPARE(labelText(view, "linkText"),
             QStringLiteral("Transcript and summary linked to this audio"));
    QCOMPARE(labelText(view, "audioKicker"), QStringLiteral("AUDIO NOTE"));
    const QStringList buttons = buttonLabels(view);
    QVERIFY(buttons.contains(QStringLiteral("Download Audio")));
    QVERIFY(buttons.contains(QStringLiteral("Share Audio")));
    QVERIFY(buttons.contains(QStringLiteral("Open Audio")));
    QVERIFY(!buttons.contains(QStringLiteral("Download Transcript")));
    QVERIFY(!buttons.contains(QStringLiteral("Download Summary")));
    QVERIFY(!preview->transcriptPath() && !preview->summaryPath());

    // Ready with an unknown duration: slider 0 of 1.
    QVERIFY(preview->isAudioReady());
    // The scripted loader never reports a duration. The time reads "00:00 / 00:00", and the slider
    // keeps a maximum of 1 with value 0 so that it stays usable.
    QCOMPARE(labelText(view, "playbackTime"), QStringLiteral("00:00 / 00:00"));
    QCOMPARE(view->slider()->maximum(), 1);
    QCOMPARE(view->slider()->value(), 0);
    QVERIFY(view->slider()->isEnabled());
    // A known duration, then a position beyond it: shown at the end.
    emit preview->audioPlayer()->durationChanged((3600 + 5 * 60 + 7) * 1000);
    emit preview->audioPlayer()->positionChanged(4'000'000);
    QCOMPARE(view->slider()->maximum(), (3600 + 5 * 60 + 7) * 1000);
    QCOMPARE(view->slider()->value(), view->slider()->maximum());
    QCOMPARE(labelText(view, "playbackTime"), QStringLiteral("1:06:40 / 1:06:40"));
    // A recording of an hour: the position shows its hours too.
    emit preview->audioPlayer()->durationChanged(3600 * 1000);
    // 1815 s on its own would read "30:15". Against a total of an hour it reads "0:30:15", so both
    // halves have the same form.
    emit preview->audioPlayer()->positionChanged((30 * 60 + 15) * 1000);
    QCOMPARE(labelText(view, "playbackTime"), QStringLiteral("0:30:15 / 1:00:00"));
  }

  // With the real player: the duration shows before playback starts, and a
  // click on the progress bar goes to that place.
  void clickOnTheProgressBarSeeks() {
    // With the loader cleared, the real player loads a demo recording copied from the source tree
    // found through VEXO_SOURCE_DIR.
    FilePreView::setPlayerLoaderForTest({});
    drive_ = fx_->makeDrive(StorageBackend::device);
    QDir().mkpath(device("12/Ann"));
    QVERIFY(QFile::copy(qEnvironmentVariable("VEXO_SOURCE_DIR") +
                            QStringLiteral("/tools/demo_samples/visit_note.m4a"),
                        device("12/Ann/visit.m4a")));
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/visit.m4a"), QStringLiteral("visit.m4a"));
    QVERIFY2(preview->isAudioReady(), qPrintable(preview->errorText().value_or(QString())));
    auto* view = preview->findChild<AudioInsightView*>();
    QVERIFY(view);
    // The sample lasts about 6 s, so the 150 ms tolerance allows for how its duration is measured.
    // The time already reads "00:06" before playback.
    QVERIFY(std::abs(preview->duration() - 6000) <= 150);
    QCOMPARE(labelText(view, "playbackTime"), QStringLiteral("00:00 / 00:06"));
    QSlider* slider = view->slider();
    QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->width() > 100, kWaitMs);
    // A click at three quarters of the slider's width must seek to three quarters of the duration,
    // about 4500 ms. The 600 ms tolerance allows for the slider's margins, and seeking must not
    // start playback.
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() * 3 / 4, slider->height() / 2));
    const qint64 wanted = preview->duration() * 3 / 4;
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(preview->audioPlayer()->position() - wanted) <= 600, kWaitMs);
    QVERIFY(!preview->audioPlayer()->isPlaying());
  }

  // A whitespace-only transcript is told as empty (never as "being
  // generated") and offered for download; the summary's Markdown is rendered, the same text in the
  // transcript stays plain.
  void recordingWithNotes_data() {
    // Both rows use the same summary file. Only the transcript changes: blank in one row, the
    // summary's own Markdown in the other.
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<bool>("transcriptShown");
    QTest::newRow("blank transcript") << QByteArray(" \n\t \n") << false;
    QTest::newRow("markdown transcript") << QByteArray("# Plan\n\n- rest\n- fluids\n") << true;
  }
  void recordingWithNotes() {
    QFETCH(QByteArray, transcript);
    QFETCH(bool, transcriptShown);
    drive_ = fx_->makeDrive(StorageBackend::device);
    // The notes are found by appending ".transcript.txt" and ".summary.md" to the recording's name
    // in the same folder.
    writeFile(device("12/Ann/voice_note_1.m4a"), "audio");
    writeFile(device("12/Ann/voice_note_1.m4a.transcript.txt"), transcript);
    writeFile(device("12/Ann/voice_note_1.m4a.summary.md"),
              "# Plan\n\n- rest\n- fluids\n\n> follow up *Monday*\n");
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/voice_note_1.m4a"), QStringLiteral("voice_note_1.m4a"));
    auto* view = preview->findChild<AudioInsightView*>();
    QVERIFY(view);
    // The note paths are given drive-relative, just as the recording's path was.
    QCOMPARE(preview->transcriptPath().value_or(QString()),
             QStringLiteral("12/Ann/voice_note_1.m4a.transcript.txt"));
    QCOMPARE(preview->summaryPath().value_or(QString()),
             QStringLiteral("12/Ann/voice_note_1.m4a.summary.md"));
    const QStringList buttons = buttonLabels(view);
    QVERIFY(buttons.contains(QStringLiteral("Download Transcript")));
    QVERIFY(buttons.contains(QStringLiteral("Download Summary")));

    auto* summary = view->findChild<SelectableTextView*>(QStringLiteral("summaryBody"));
    QVERIFY(summary);
    // The summary is rendered: "# Plan" becomes a level-1 heading, the next block is a list item,
    // and no '#' is left in the text.
    QTextBlock heading = summary->document()->firstBlock();
    QCOMPARE(heading.text(), QStringLiteral("Plan"));
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    QVERIFY(heading.next().textList());  // "rest" is a list item
    QVERIFY(!summary->toPlainText().contains(QLatin1Char('#')));

    if (transcriptShown) {
      auto* text = view->findChild<SelectableTextView*>(QStringLiteral("transcriptBody"));
      QVERIFY(text);
      // The transcript keeps the Markdown as literal text, with no heading format; its trailing
      // newline is not shown.
      QCOMPARE(text->toPlainText(), QStringLiteral("# Plan\n\n- rest\n- fluids"));
      QCOMPARE(text->document()->firstBlock().blockFormat().headingLevel(), 0);
      QVERIFY(!view->findChild<QLabel*>(QStringLiteral("transcriptPlaceholder")));
    } else {
      // A transcript of only spaces, tabs and newlines counts as empty, and no transcript text
      // view is made for it.
      QCOMPARE(labelText(view, "transcriptPlaceholder"),
               QStringLiteral("The transcript of this recording is empty."));
      QVERIFY(!view->findChild<SelectableTextView*>(QStringLiteral("transcriptBody")));
    }
  }

  // A text past what a view shows (an 11.5 MB text file or transcript, a
  // summary of 16,000 list items) is shown only in its beginning, cut at a
  // line end, with a last line that says it is cut; every paragraph keeps
  // the body's line height.
  void longTextsAreShownCut_data() {
    // Each row names the opened file, the text view that must show the cut, and whether that view
    // renders Markdown.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<bool>("markdown");
    QTest::newRow("text file") << "long.txt"
                               << "previewText" << false;
    QTest::newRow("transcript") << "voice_note_2.m4a"
                                << "transcriptBody" << false;
    QTest::newRow("summary list") << "voice_note_3.m4a"
                                  << "summaryBody" << true;
  }
  void longTextsAreShownCut() {
    QFETCH(QString, name);
    QFETCH(QString, viewName);
    QFETCH(bool, markdown);
    drive_ = fx_->makeDrive(StorageBackend::device);
    QByteArray text;
    // 16,000 list items for the summary, or 11.5 MiB of one repeated line for the plain texts,
    // both more than a view shows.
    if (markdown) {
      for (int item = 0; item < 16000; ++item)
        text += "- item " + QByteArray::number(item) + " of the plan\n";
    } else {
      const QByteArray line = "Patient stable, follow up in a week; notes continue here.\n";
      // The double 11.5 * 1024 * 1024 is converted to an integer capacity, 12,058,624 bytes.
      text.reserve(11.5 * 1024 * 1024);
      while (text.size() < 11.5 * 1024 * 1024) text += line;
    }
    const QString path = QStringLiteral("12/Ann/") + name;
    // For a recording the long text goes into its transcript or summary file, and the recording
    // itself is a stub.
    if (name.endsWith(QLatin1String(".m4a"))) {
      writeFile(device(path), "audio");
      writeFile(device(path + (markdown ? QStringLiteral(".summary.md")
                                        : QStringLiteral(".transcript.txt"))),
                text);
    } else {
      writeFile(device(path), text);
    }
    FilePreView* preview = openPrepared(path, name);
    auto* view = preview->findChild<SelectableTextView*>(viewName);
    QVERIFY(view);
    // Long texts go in piece by piece, so the checks wait until the view has stopped filling.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isFilling(), kWaitMs);
    const QString shown = view->toPlainText();
    // The text must end with the cut notice. Its length is capped at kMaxChars plus the notice
    // plus 2 characters, room for the line breaks that set the notice apart.
    QVERIFY2(shown.endsWith(shown_text::cutNotice()), qPrintable(shown.right(80)));
    QVERIFY(shown.size() <= shown_text::kMaxChars + shown_text::cutNotice().size() + 2);
    // The text before the notice is cut at a line end, so it ends with a whole line. For plain
    // text it must also be an exact beginning of the source.
    const QString beforeNotice = shown.chopped(shown_text::cutNotice().size()).trimmed();
    if (!markdown) QVERIFY(QString::fromUtf8(text).startsWith(beforeNotice));
    QVERIFY(beforeNotice.endsWith(markdown ? QStringLiteral(" of the plan")
                                           : QStringLiteral("notes continue here.")));
    if (markdown) {
      // Rendered Markdown is capped by block count instead: at most kMaxMarkdownLines blocks plus
      // one for the notice.
      QVERIFY(view->document()->blockCount() <= SelectableTextView::kMaxMarkdownLines + 1);
    } else {
      const QTextDocument* document = view->document();
      // The first, middle and last paragraphs are sampled to check that every piece was given the
      // body's line height.
      for (const QTextBlock& block :
           {document->firstBlock(), document->findBlockByNumber(document->blockCount() / 2),
            document->lastBlock()})
        QCOMPARE(block.blockFormat().lineHeight(), 160.0);
    }
  }

  // 2 MiB of text goes into the view a piece per turn of the event loop:
  // the beginning shows at once, no turn holds the UI long, and once all is
  // in, selecting everything and copying gives the whole text; a selection
  // made while it fills stays. A text of one long line goes in the same way
  // (a paragraph is laid out whole each time it grows, so the view shows it
  // in paragraphs of a piece each) and is still copied as it is. A new
  // text stops the old one's pieces.
  void longTextFillsInPiecesAndCopiesWhole_data() {
    // The same text is used with and without its line breaks.
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("lines") << false;
    QTest::newRow("one long line") << true;
  }
  void longTextFillsInPiecesAndCopiesWhole() {
    QFETCH(bool, oneLine);
    drive_ = fx_->makeDrive(StorageBackend::device);
    QByteArray text;
    // The second line has multi-byte UTF-8 and a character that takes two QChars, so byte and
    // character counts differ. The loop stops just under 2 MiB of bytes.
    const QByteArray lines[] = {"Ward round 07:40, patient stable; review bloods tomorrow.\n",
                                "Überweisung an Kardiologie 血液检查 😀 — bitte Befund.\n"};
    for (int i = 0; text.size() < 2 * 1024 * 1024 - 200; ++i) text += lines[i % 2];
    // Every newline becomes a space, which makes the whole text a single paragraph.
    if (oneLine) text.replace('\n', ' ');
    // The text must stay under kMaxChars, so the view shows all of it and never cuts it.
    QVERIFY(QString::fromUtf8(text).size() <= shown_text::kMaxChars);
    writeFile(device("12/Ann/long.txt"), text);
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/long.txt"), QStringLiteral("long.txt"));
    auto* view = preview->findChild<SelectableTextView*>(QStringLiteral("previewText"));
    QVERIFY(view);
    // The fill started by opening is allowed to finish first. The measured fill is the second one,
    // started by setPlain below.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isFilling(), kWaitMs);
    const QString whole = QString::fromUtf8(text);
    // Filling again, measured from the first piece on.
    test::LoopLateness lateness;
    lateness.start();
    // setPlain puts in the first piece at once and leaves the rest for later turns.
    view->setPlain(whole);
    QVERIFY(view->isFilling());
    const QString first = view->toPlainText();
    QVERIFY(first.size() <= SelectableTextView::kFirstPieceChars + 1);
    // For one line the piece is trimmed, because the view may end it with a paragraph break the
    // source does not have.
    QVERIFY(whole.startsWith(oneLine ? first.trimmed() : first));
    // A 100-character selection made while filling must survive the remaining pieces.
    QTextCursor start(view->document());
    start.setPosition(100, QTextCursor::KeepAnchor);
    view->setTextCursor(start);
    const QString early = view->textCursor().selectedText();
    QCOMPARE(early.size(), 100);
    // Other events run between the pieces.
    bool turnedWhileFilling = false;
    // A zero-delay timer runs only if the loop turns between pieces. It records whether the view
    // was still filling at that moment.
    QTimer::singleShot(0, view, [&] { turnedWhileFilling = view->isFilling(); });
    QSignalSpy filled(view, &SelectableTextView::filled);
    QVERIFY(filled.wait(kWaitMs));
    QVERIFY(turnedWhileFilling);
    lateness.stop();
    // The view must have gone in at least as many pieces as kPieceChars fits into the text.
    QVERIFY2(view->filledPieces() >= whole.size() / SelectableTextView::kPieceChars,
             qPrintable(QString::number(view->filledPieces())));
    QVERIFY2(lateness.longestMs() < 800, qPrintable(QString::number(lateness.longestMs())));
    QCOMPARE(view->textCursor().selectedText(), early);
    // Only the lines case matches the source exactly. The one-line text is shown as several
    // paragraphs, so its plain text has breaks the source lacks.
    if (!oneLine) QCOMPARE(view->toPlainText(), whole);
    QCOMPARE(view->document()->lastBlock().blockFormat().lineHeight(), 160.0);
    // Copying the early selection gives a beginning of the source.
    view->copy();
    QVERIFY(whole.startsWith(QGuiApplication::clipboard()->text()));
    // Selecting all and copying gives the source exactly, in both cases, without the paragraph
    // breaks the one-line case shows.
    view->selectAll();
    view->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);
    // A 50,000-character selection from the middle. The copy may come out a little shorter, down
    // to 49,000 characters, but must be a piece of the source.
    QTextCursor middle(view->document());
    middle.setPosition(view->document()->characterCount() / 2);
    middle.setPosition(view->document()->characterCount() / 2 + 50000, QTextCursor::KeepAnchor);
    view->setTextCursor(middle);
    view->copy();
    const QString part = QGuiApplication::clipboard()->text();
    QVERIFY(part.size() > 49000 && part.size() <= 50000);
    QVERIFY(whole.contains(part));

    // A new text given while the old one is filling stops its remaining pieces.
    view->setPlain(whole);
    QVERIFY(view->isFilling());
    view->setPlain(QStringLiteral("short"));
    QVERIFY(!view->isFilling());
    // After a turn of the loop, nothing from the old text has been appended to "short".
    bool turned = false;
    QTimer::singleShot(0, view, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(view->toPlainText(), QStringLiteral("short"));
  }

  // At exactly 900 one column; at 901 two, the left taking 4 and the right
  // 6 parts.
  void columnsFollowTheWidth() {
    // An mp3 recording with the scripted loader gives an audio insight view that can be measured.
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/voice.mp3"), "audio");
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/voice.mp3"), QStringLiteral("voice.mp3"));
    auto* view = preview->findChild<AudioInsightView*>();
    QVERIFY(view);
    // Detached from the preview so its width can be set directly. `owned` deletes it, since the
    // preview no longer does.
    view->setParent(nullptr);  // measured on its own
    std::unique_ptr<AudioInsightView> owned(view);
    view->resize(900, 700);
    view->show();
    // At 900 a child named "oneColumn" exists, and the four cards are stacked from top to bottom:
    // header, summary, transcript, actions.
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget*>(QStringLiteral("oneColumn")), kWaitMs);
    QVERIFY(!view->isTwoColumns());
    QWidget* header = view->findChild<QWidget*>(QStringLiteral("audioHeaderCard"));
    QWidget* summary = view->findChild<QWidget*>(QStringLiteral("summarySection"));
    QWidget* transcript = view->findChild<QWidget*>(QStringLiteral("transcriptSection"));
    QWidget* actions = view->findChild<QWidget*>(QStringLiteral("audioActionsCard"));
    const auto top = [view](QWidget* w) { return w->mapTo(view, QPoint()).y(); };
    QTRY_VERIFY_WITH_TIMEOUT(top(header) < top(summary) && top(summary) < top(transcript) &&
                                 top(transcript) < top(actions),
                             kWaitMs);

    // At 901 there are two columns. Header and actions are on the left, summary and transcript on
    // the right, and header width over summary width comes to 4/6, about 0.667, within 0.02.
    view->resize(901, 700);
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget*>(QStringLiteral("twoColumns")), kWaitMs);
    QVERIFY(view->isTwoColumns());
    const auto left = [view](QWidget* w) { return w->mapTo(view, QPoint()).x(); };
    QTRY_VERIFY_WITH_TIMEOUT(left(summary) > left(header) + header->width(), kWaitMs);
    QCOMPARE(left(actions), left(header));
    QVERIFY(top(actions) > top(header));
    QCOMPARE(left(transcript), left(summary));
    const double ratio = double(header->width()) / summary->width();
    QVERIFY2(qAbs(ratio - 4.0 / 6.0) < 0.02, qPrintable(QString::number(ratio)));
    // The detached view is deleted before its former preview is popped.
    owned.reset();
    nav_->pop();
  }

  // The scripted loader throws, so preparation ends in the error view. The shown message is the
  // prefix followed by the exception as text, and no insight view is built.
  void playerFailureEndsInTheErrorView() {
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/broken.wav"), "not audio");
    player_.failure = QStringLiteral("Unsupported media format");
    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/broken.wav"), QStringLiteral("broken.wav"));
    QCOMPARE(labelText(preview, "errorText"),
             QStringLiteral("Failed to prepare audio player: Exception: Unsupported media format"));
    QVERIFY(!preview->isAudioReady());
    QVERIFY(!preview->findChild<AudioInsightView*>());

    // With the failure cleared, Retry loads again. The load count of 2 covers the failed load and
    // the successful one.
    player_.failure.clear();
    QSignalSpy prepared(preview, &FilePreView::prepared);
    preview->findChild<QPushButton*>(QStringLiteral("retryButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kWaitMs);
    QVERIFY(preview->findChild<AudioInsightView*>());
    QCOMPARE(player_.loads, 2);
  }

  // The summary is AI output: its raw HTML stays text, and neither its
  // images nor its HTML reach the network (a loopback server counts).
  void markdownLoadsNothingAndKeepsHtmlAsText() {
    test::HttpStandIn server;
    const QString onDisk = fx_->scratch.filePath(QStringLiteral("private.png"));
    writeImage(onDisk, QSize(8, 8));
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QString markdown = QStringLiteral(
                                 "## Findings\n\n"
                                 "![scan](%1/remote.png)\n\n"
                                 "<img src=\"%1/raw.png\"> and <b>bold</b>\n\n"
                                 "<link rel=\"stylesheet\" href=\"%1/style.css\">\n\n"
                                 "![local](notes/secret.png) [site](%1/page)\n\n"
                                 "![disk](%2)\n")
                                 .arg(origin, QUrl::fromLocalFile(onDisk).toString());
    drive_ = fx_->makeDrive(StorageBackend::device);
    writeFile(device("12/Ann/v.aac"), "audio");
    writeFile(device("12/Ann/v.aac.summary.md"), markdown.toUtf8());
    FilePreView* preview = openPrepared(QStringLiteral("12/Ann/v.aac"), QStringLiteral("v.aac"));
    auto* summary = preview->findChild<SelectableTextView*>(QStringLiteral("summaryBody"));
    QVERIFY(summary);
    // Resources are asked for while the text is laid out and painted, on
    // this thread: once grab() returns, every load has been asked for.
    (void)preview->grab();
    // The remote, relative and on-disk images are all refused, the server has received no request
    // at all, and the document holds no image for the disk URL.
    QVERIFY(summary->refusedResources().contains(QUrl(origin + "/remote.png")));
    QVERIFY(summary->refusedResources().contains(QUrl(QStringLiteral("notes/secret.png"))));
    QCOMPARE(server.requests().size(), 0);
    const QUrl disk = QUrl::fromLocalFile(onDisk);
    QVERIFY(summary->refusedResources().contains(disk));
    QVERIFY(
        summary->document()->resource(QTextDocument::ImageResource, disk).value<QImage>().isNull());
    const QString shown = summary->toPlainText();
    // Raw HTML shows as literal text, and the text inside <b> is not made bold.
    QVERIFY2(shown.contains(QStringLiteral("<b>bold</b>")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("<img src=")));
    for (QTextBlock b = summary->document()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().text().contains(QStringLiteral("bold")))
          QVERIFY(it.fragment().charFormat().fontWeight() <= QFont::Normal);
    // Links in the summary are neither followed inside the view nor opened outside it.
    QVERIFY(!summary->openLinks() && !summary->openExternalLinks());
  }

  // ---- The demo record -----------------------------------------------------------------

  // The demo record's sample files, each opened from the cloud in its own
  // viewer: the picture, the PDF with its page indicator, the Word letter,
  // the text file, the voice note with the real player and its notes, and
  // the video's card.
  void demoSamplesOpenFromTheCloud() {
    // The seeded objects live in one sample folder, and each one below is downloaded from the
    // cloud and then popped.
    drive_ = fx_->makeDrive(StorageBackend::cloud);
    QVERIFY(!test::seedDemoSamples(fx_->storage, 12).isEmpty());
    const QString folder = QStringLiteral("12/John Carter/Sample files/");

    FilePreView* image = openPrepared(folder + "chest_xray_preview.png", "chest_xray_preview.png");
    auto* viewer = image->findChild<ImageViewer*>();
    QVERIFY(viewer);
    QTRY_COMPARE_WITH_TIMEOUT(viewer->state(), ImageViewer::State::shown, kWaitMs);
    nav_->pop();

    FilePreView* pdf = openPrepared(folder + "lab_report.pdf", "lab_report.pdf");
    // The sample PDF must report at least five pages, shown as "Page 1 of N".
    QTRY_VERIFY_WITH_TIMEOUT(pdf->pageCount() >= 5, kWaitMs);
    QCOMPARE(pdf->header()->pageText(), QStringLiteral("Page 1 of %1").arg(pdf->pageCount()));
    // The page view holds the keyboard: the next page is one key away.
    pdf->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pdf->window()));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == pdf->findChild<PdfPageView*>(), 3000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(pdf->header()->pageText(),
                              QStringLiteral("Page 2 of %1").arg(pdf->pageCount()), kWaitMs);
    nav_->pop();

    FilePreView* docx = openPrepared(folder + "referral_letter.docx", "referral_letter.docx");
    QVERIFY(docx->textContent());
    QVERIFY(!docx->textContent()->isEmpty());
    QVERIFY(!docx->textContent()->startsWith(QStringLiteral("Failed")));
    nav_->pop();

    FilePreView* text = openPrepared(folder + "medication_list.txt", "medication_list.txt");
    QVERIFY(text->textContent().value_or(QString()).startsWith(
        QStringLiteral("Medication list - John Carter")));
    nav_->pop();

    // The real player loads the demo recording, so the duration is measured and playback actually
    // starts.
    FilePreView::setPlayerLoaderForTest({});
    FilePreView* audio = openPrepared(folder + "visit_note.m4a", "visit_note.m4a");
    QVERIFY2(!audio->errorText(), qPrintable(audio->errorText().value_or(QString())));
    QVERIFY(audio->isAudioReady());
    QVERIFY(audio->duration() > 0);
    auto* insight = audio->findChild<AudioInsightView*>();
    QVERIFY(insight);
    // The time label's total is the player's duration in the formatDuration format.
    QCOMPARE(labelText(insight, "playbackTime"),
             QStringLiteral("00:00 / ") + AudioInsightView::_formatDuration(audio->duration()));
    auto* summary = insight->findChild<SelectableTextView*>(QStringLiteral("summaryBody"));
    QVERIFY(summary);
    QCOMPARE(summary->document()->firstBlock().text(), QStringLiteral("Visit summary"));
    QVERIFY(insight->findChild<SelectableTextView*>(QStringLiteral("transcriptBody")));
    // Play and pause through the round button.
    auto* playPause = insight->findChild<QPushButton*>(QStringLiteral("playPause"));
    playPause->click();
    QTRY_VERIFY_WITH_TIMEOUT(audio->audioPlayer()->isPlaying(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(audio->position() > 0, kWaitMs);
    playPause->click();
    QTRY_VERIFY_WITH_TIMEOUT(!audio->audioPlayer()->isPlaying(), kWaitMs);
    nav_->pop();

    FilePreView* video = openPrepared(folder + "exercise_demo.mp4", "exercise_demo.mp4");
    QCOMPARE(labelText(video, "unavailableLine"),
             QStringLiteral("Preview not available for .mp4 files"));
    nav_->pop();
  }

  // A recording whose transcription failed in this session says so, and
  // why, in place of the transcript; the summary does not claim to be on its
  // way. Another recording of the folder keeps the usual placeholders.
  void failedTranscriptIsShown() {
    // Without the key, and with settings reloaded so that the change is read, the transcription
    // job fails at once.
    qunsetenv("VEXO_AI_API_KEY");  // the transcription fails at once
    AppSettings::instance().reload();
    drive_ = fx_->makeDrive(StorageBackend::device);
    // The manager is put into the app stores before the preview opens, so the preview can find its
    // job.
    AppStores::instance().provide<AudioProcessingManager>(
        [] { return new AudioProcessingManager; });
    AudioProcessingManager& audio = AppStores::instance().get<AudioProcessingManager>();
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), 12);
    const QString recording = voice_notes::currentFolder() + QStringLiteral("/voice_note_9.m4a");
    writeFile(recording, "audio");
    // The job starts from a recording in the voice notes folder and targets the drive folder
    // "12/Ann".
    audio.startProcessing(QStringLiteral("voice_note_9.m4a"), recording, *drive_,
                          QStringLiteral("12/Ann"));
    QTRY_VERIFY(audio.jobs().first().status == AudioProcessingStatus::failed);
    // Told in the doctor's words, not as the log has it.
    const QString told = audio.jobs().first().errorForUser;
    // The user-facing error is plain wording, without the exception text that goes to the log.
    QVERIFY(told.startsWith(QStringLiteral("The AI service key is missing")));
    QVERIFY(!told.contains(QStringLiteral("Exception")));
    // The recording still reaches the drive folder even though its transcription failed.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(device("12/Ann/voice_note_9.m4a")), kWaitMs);
    writeFile(device("12/Ann/other.m4a"), "audio");

    FilePreView* preview =
        openPrepared(QStringLiteral("12/Ann/voice_note_9.m4a"), QStringLiteral("voice_note_9.m4a"));
    auto* view = preview->findChild<AudioInsightView*>();
    QVERIFY(view);
    // The failed job's wording replaces the transcript placeholder. The summary says why it is
    // missing instead of claiming it is on its way.
    QCOMPARE(labelText(view, "transcriptFailure"), QStringLiteral("Transcript failed. ") + told);
    QCOMPARE(labelText(view, "summaryPlaceholder"),
             QStringLiteral("No summary: the transcript failed."));
    QVERIFY(!view->findChild<QLabel*>(QStringLiteral("transcriptPlaceholder")));
    nav_->pop();

    // A recording in the same folder with no job keeps the usual placeholder.
    FilePreView* other =
        openPrepared(QStringLiteral("12/Ann/other.m4a"), QStringLiteral("other.m4a"));
    QCOMPARE(labelText(other, "transcriptPlaceholder"),
             QStringLiteral("No transcript for this recording."));
    nav_->pop();
    // Stores and the doctor id are cleared so that later tests start without this job or setting.
    AppStores::instance().reset();
    SharedPreferences::instance().remove(QString::fromLatin1(prefs::kDoctorId));
  }

  // ---- The route -------------------------------------------------------------------------

  void routeBuildsThePreviewByDefault() {
    // The route finds its drive in the app stores, so a device-backed DriveProvider is supplied
    // there.
    AppStores::instance().reset();
    AppStores::instance().provide<DriveProvider>([] {
      auto* drive = new DriveProvider;
      drive->setBackend(StorageBackend::device);
      return drive;
    });
    // An empty factory means the route builds a real FilePreView.
    routes::setFilePreviewFactory({});
    QWidget* context = nav_->top();
    routes::FilePreviewArgs args{QStringLiteral("12/Ann/a.pdf"), QStringLiteral("a.pdf")};
    // The returned task stays pending while the screen is open and becomes ready once the back
    // button has popped it.
    auto task = routes::openFilePreview(context, std::move(args));
    QTRY_COMPARE_WITH_TIMEOUT(nav_->depth(), 2, kWaitMs);
    auto* preview = qobject_cast<FilePreView*>(nav_->top());
    QVERIFY(preview);
    QCOMPARE(preview->path(), QStringLiteral("12/Ann/a.pdf"));
    QCOMPARE(preview->name(), QStringLiteral("a.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isLoading(), kWaitMs);
    preview->header()->backButton()->click();
    QCOMPARE(nav_->depth(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), kWaitMs);  // the opener learns that the screen closed
    AppStores::instance().reset();
  }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, each between
// init() and cleanup(). The .moc include is needed because the Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(FilePreviewTest)
#include "test_file_preview.moc"
