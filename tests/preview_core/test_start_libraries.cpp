// What the start does not map: Qt Multimedia comes with the audio player's
// first load (its module, loaded on a worker), the media back end is chosen
// when the player or the recorder is first used, and libzip and libxlsxwriter
// come with the first Word document read or workbook written. A process of
// its own that links none of them itself.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "services/documents/docx_text.h"
#include "services/documents/xlsx_workbook.h"
#include "services/media/audio_player.h"
#include "services/platform/audio_recorder_client.h"
#include "support/test_support.h"
#include "utils/exception.h"

using namespace vexo;

namespace {

const auto failureOf = test::failureMessage;

}  // namespace

class StartLibrariesTest : public QObject {
  Q_OBJECT

 private slots:
  // As a start without a back end named.
  void initTestCase() { qunsetenv("QT_MEDIA_BACKEND"); }

  // Runs first: nothing has chosen yet. The recorder's plug-in finds the
  // choice made when its first call arrives.
  void recorderChoosesTheBackendBeforeItsFirstCall() {
    QVERIFY(qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"));
    QByteArray seen;
    test::fakeChannel(QStringLiteral("vexo/audio_recorder"),
                      [&seen](const QString&, const QCborValue&) -> QCborValue {
                        seen = qgetenv("QT_MEDIA_BACKEND");
                        return true;
                      });
    PluginAudioRecorder recorder;
    QVERIFY(test::await(recorder.hasPermission()));
    QCOMPARE(seen, QByteArray("ffmpeg"));
    test::removeFakeChannel(QStringLiteral("vexo/audio_recorder"));
  }

  // Making players maps nothing; the first load maps the module with Qt
  // Multimedia and the sound server's client. Loads that begin while it
  // loads end as any load does: one replaced by the next, one whose player
  // goes; the last one plays.
  void playerMapsQtMultimediaAtItsFirstLoad() {
    QVERIFY(!test::isMapped(QStringLiteral("libQt6Multimedia.so")));
    auto player = std::make_unique<AudioPlayer>();
    auto doomed = std::make_unique<AudioPlayer>();
    QVERIFY(!test::isMapped(QStringLiteral("libQt6Multimedia.so")));
    QVERIFY(!test::isMapped(QStringLiteral("libpulse")));

    const QString tone = test::sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.mp3"));
    const QString note = test::sourceFile(QStringLiteral("tools/demo_samples/visit_note.m4a"));
    QCoro::Task<void> replaced = player->load(tone);
    QCoro::Task<void> closed = doomed->load(tone);
    QCoro::Task<void> last = player->load(note);
    doomed.reset();
    QCOMPARE(failureOf(std::move(closed)), QStringLiteral("The audio player was closed"));
    QCOMPARE(failureOf(std::move(replaced)),
             QStringLiteral("Loading was replaced by another file"));
    QCOMPARE(failureOf(std::move(last)), QString());
    QVERIFY2(std::abs(player->duration() - 6000) <= 150,
             qPrintable(QString::number(player->duration())));
    QVERIFY(test::isMapped(QStringLiteral("audio_playback.so")));
    QVERIFY(test::isMapped(QStringLiteral("libQt6Multimedia.so")));
  }

  // The first Word document read opens libzip, the first workbook written
  // libxlsxwriter; both work as if linked.
  void documentLibrariesComeWithTheirFirstUse() {
    QVERIFY(!test::isMapped(QStringLiteral("libzip.so")));
    QVERIFY(!test::isMapped(QStringLiteral("libxlsxwriter.so")));
    const QString text = docx_text::parseDocxText(
        test::sourceFile(QStringLiteral("tools/demo_samples/referral_letter.docx")));
    QVERIFY2(
        !text.startsWith(QStringLiteral("Failed")) && !text.startsWith(QStringLiteral("Not a")),
        qPrintable(text));
    QVERIFY(test::isMapped(QStringLiteral("libzip.so")));
    QVERIFY(!test::isMapped(QStringLiteral("libxlsxwriter.so")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    XlsxWorkbook book(path);
    book.writeText(0, 0, QStringLiteral("Name"),
                   book.addNamedStyle("HeadingStyle", true, XlsxWorkbook::Align::Left, false));
    book.writeNumber(1, 0, 42);
    QCOMPARE(book.close(), QString());
    QVERIFY(test::isMapped(QStringLiteral("libxlsxwriter.so")));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(2), QByteArray("PK"));
  }
};

QTEST_MAIN(StartLibrariesTest)
#include "test_start_libraries.moc"
