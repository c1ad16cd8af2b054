// The browser's cards and controls: the file card's table of kinds and its
// size texts, where its pictures come from (the device only), and the
// delete dialogs' answers and texts.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "browser_fixture.h"
#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "drive/drive_fixture.h"
#include "utils/file_kinds.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/compact_file_grid_card.h"
#include "view/browser/dialog_button.h"
#include "view/browser/file_thumbnails.h"
#include "view/browser/modern_button.h"

using namespace vexo;

namespace {

// Whether a delete question's button is one of the page's filled buttons.
bool filled(QAbstractButton* button) {
  // qobject_cast gives null for any button that is not a DialogButton, so such a button counts as
  // not filled instead of failing the test.
  auto* own = qobject_cast<DialogButton*>(button);
  return own && own->isFilled();
}

}  // namespace

// Registering Icon with the meta-type system lets it travel through a QTest data column, as the
// icon column of fileKinds needs.
Q_DECLARE_METATYPE(Icon)

class BrowserControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- The file card ---------------------------------------------------------------

  void fileKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("image");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QColor>("color");
    // Upper-case extensions are matched like lower-case ones: "scan.JPG" and "r.PDF" get the same
    // kind as their lower-case forms.
    QTest::newRow("upper-case JPG") << "scan.JPG" << true << Icon::image << palette::indigo500;
    QTest::newRow("png") << "x.png" << true << Icon::image << palette::indigo500;
    // Being a picture and having the image icon are separate answers: webp and bmp are pictures
    // but keep the plain file icon and slate colour.
    QTest::newRow("webp: a picture, no image icon")
        << "x.webp" << true << Icon::file << palette::slate500;
    QTest::newRow("bmp") << "x.bmp" << true << Icon::file << palette::slate500;
    // Only the part after the last dot is the extension, and a name whose only dot leads it, like
    // ".pdf", has none worth a kind.
    QTest::newRow("tar.gz is .gz") << "backup.tar.gz" << false << Icon::file << palette::slate500;
    QTest::newRow("leading dot only") << ".pdf" << false << Icon::file << palette::slate500;
    QTest::newRow("no dot") << "README" << false << Icon::file << palette::slate500;
    QTest::newRow("pdf") << "r.PDF" << false << Icon::pdf << palette::red500;
    QTest::newRow("docx") << "r.docx" << false << Icon::document << palette::blue500;
    QTest::newRow("xls") << "r.xls" << false << Icon::tableThin << palette::emerald500;
    QTest::newRow("pptx") << "r.pptx" << false << Icon::slides << palette::amber500;
    QTest::newRow("rar") << "r.rar" << false << Icon::archive << palette::violet500;
    QTest::newRow("wav") << "r.wav" << false << Icon::audio << palette::pink500;
    QTest::newRow("mov") << "r.mov" << false << Icon::video << palette::cyan500;
    QTest::newRow("heic is no picture here")
        << "r.heic" << false << Icon::file << palette::slate500;
  }
  void fileKinds() {
    QFETCH(QString, name);
    QFETCH(bool, image);
    QFETCH(Icon, icon);
    QFETCH(QColor, color);
    // The three card lookups see only what extensionOf gives, so each row checks the extension
    // rule and the table together.
    const QString extension = file_kinds::extensionOf(name);
    QCOMPARE(file_card::isImageFile(extension), image);
    QCOMPARE(file_card::fileIcon(extension), icon);
    QCOMPARE(file_card::fileColor(extension), color);
  }

  void sizeTexts_data() {
    QTest::addColumn<std::optional<qint64>>("bytes");
    QTest::addColumn<QString>("text");
    // No size reads as "0 B". Bytes stay in B below 1024, KB has one decimal, MB two, and there is
    // no larger unit: 1048575 / 1024 = 1023.999 rounds to "1024.0 KB", and 5 GiB gives 5120.00 MB.
    QTest::newRow("none") << std::optional<qint64>() << "0 B";
    QTest::newRow("1023") << std::optional<qint64>(1023) << "1023 B";
    QTest::newRow("1024") << std::optional<qint64>(1024) << "1.0 KB";
    QTest::newRow("1048575") << std::optional<qint64>(1048575) << "1024.0 KB";
    QTest::newRow("1048576") << std::optional<qint64>(1048576) << "1.00 MB";
    QTest::newRow("5 GiB") << std::optional<qint64>(5LL * 1024 * 1024 * 1024) << "5120.00 MB";
  }
  void sizeTexts() {
    QFETCH(std::optional<qint64>, bytes);
    QFETCH(QString, text);
    QCOMPARE(file_card::fileSize(bytes), text);
  }

  // Pictures come from the device root only, decoded off the UI thread; a
  // file that is missing or cannot be decoded shows the kind's icon.
  void cardPictures_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("looked");   // a picture was looked for
    QTest::addColumn<bool>("picture");  // and shown
    // Each kind of failure has its own row: cloud is never looked at, pdf is no picture kind,
    // broken.png is looked at but cannot be decoded, and gone.png is looked for but never written.
    QTest::newRow("device webp") << StorageBackend::device << "pic.webp" << true << true;
    QTest::newRow("device JPG") << StorageBackend::device << "pic.JPG" << true << true;
    QTest::newRow("cloud webp") << StorageBackend::cloud << "pic.webp" << false << false;
    QTest::newRow("device, not decodable")
        << StorageBackend::device << "broken.png" << true << false;
    QTest::newRow("device, missing") << StorageBackend::device << "gone.png" << true << false;
    QTest::newRow("device pdf") << StorageBackend::device << "doc.pdf" << false << false;
  }
  void cardPictures() {
    QFETCH(StorageBackend, backend);
    QFETCH(QString, name);
    QFETCH(bool, looked);
    QFETCH(bool, picture);
    // Every row writes the same files under the fixture root, so the cloud row differs from the
    // device rows only by its backend.
    test::DriveFixture fx;
    std::unique_ptr<DriveProvider> drive = fx.makeDrive(backend);
    QDir().mkpath(fx.root() + "/Ann/Scans");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(palette::blue500);
    // Pictures are decoded by content, whatever the extension says.
    QVERIFY(image.save(fx.root() + "/Ann/Scans/pic.webp", "PNG"));
    // pic.JPG holds real JPEG data, while pic.webp holds PNG data under another extension.
    QVERIFY(image.save(fx.root() + "/Ann/Scans/pic.JPG", "JPG"));
    QFile broken(fx.root() + "/Ann/Scans/broken.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    // The thumbnails are asked for at 32 by 32, smaller than the 64 by 48 source images.
    FileThumbnails thumbnails(*drive, QSize(32, 32));
    CompactFileGridCard card;
    card.resize(200, 120);
    auto item = std::make_shared<StorageItem>();
    item->name = name;
    item->path = "Ann/Scans/" + name;
    CompactFileGridCard::Fields fields;
    fields.item = item;
    fields.thumbnails = &thumbnails;
    card.setFields(fields);
    // Checked straight after setFields and before any event is processed: the card already reports
    // loading when it looks for a picture, and the decode has not yet ended.
    QCOMPARE(card.isLoadingThumbnail(), looked);
    QTRY_VERIFY(!card.isLoadingThumbnail());
    QCOMPARE(card.showsPicture(), picture);
    // A path is kept for a decoded picture and for broken.png, which exists but fails decoding;
    // the missing file and the rows never looked at have none.
    QCOMPARE(card.thumbnailPath().has_value(), picture || name == QLatin1String("broken.png"));
  }

  // ---- The delete dialogs ------------------------------------------------------------

  void deleteDialogAnswers_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<std::optional<bool>>("result");
    // The look is passed as an int because it is the column type; each look gets the same three
    // answers.
    for (int look : {int(BrowserLook::folders), int(BrowserLook::files)}) {
      const QByteArray prefix = look == int(BrowserLook::folders) ? "folders " : "files ";
      QTest::newRow(prefix + "delete") << look << "delete" << std::optional<bool>(true);
      QTest::newRow(prefix + "cancel") << look << "cancel" << std::optional<bool>(false);
      QTest::newRow(prefix + "barrier") << look << "barrier" << std::optional<bool>();
    }
  }
  void deleteDialogAnswers() {
    QFETCH(int, look);
    QFETCH(QString, answer);
    QFETCH(std::optional<bool>, result);
    ui::Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget);
    nav.show();
    AppConfirmDialog* dialog =
        look == int(BrowserLook::folders)
            ? browser_delete::forFolder(QStringLiteral("Scans"))
            : browser_delete::forFiles(QStringLiteral("Delete File?"), QStringLiteral("a.pdf"),
                                       Icon::deleteForever);
    // ask puts the dialog on top at once and gives a task that ends with the answer.
    QCoro::Task<QVariant> shown = ask(&nav, dialog);
    QCOMPARE(nav.top(), dialog);
    // The folders dialog is 420 wide, the files dialog 400.
    QCOMPARE(dialog->width(), look == int(BrowserLook::folders) ? 420 : 400);
    // "barrier" closes the dialog through the navigator instead of a button, as a tap outside
    // would; the answer is then an invalid QVariant.
    if (answer == QLatin1String("barrier"))
      QVERIFY(nav.dismissTop());
    else
      (answer == QLatin1String("delete") ? dialog->confirmButton() : dialog->cancelButton())
          ->click();
    // test::await runs until the task has finished and gives its answer.
    const QVariant got = test::await(std::move(shown));
    // An invalid answer maps to no result, so delete gives true, cancel false and the barrier
    // nothing.
    QCOMPARE(got.isValid() ? std::optional<bool>(got.toBool()) : std::nullopt, result);
  }

  void deleteDialogTexts() {
    // The name is shown exactly as given, between the dialog's own quotes.
    const QString name = QStringLiteral("Dr \"Who\" <b>&amp; co</b>");
    // The dialogs are never shown, so the unique_ptrs own and delete them.
    std::unique_ptr<AppConfirmDialog> folder(browser_delete::forFolder(name));
    QCOMPARE(folder->titleText(), QStringLiteral("Delete Folder?"));
    // arg puts the name in unchanged, so quotes and markup in it must come out as plain text.
    QCOMPARE(folder->messageText(),
             QStringLiteral("Are you sure you want to delete \"%1\"? This action cannot be undone.")
                 .arg(name));
    std::unique_ptr<AppConfirmDialog> files(browser_delete::forFiles(
        QStringLiteral("Delete 1 Files?"), QStringLiteral("1 selected files"), Icon::deleteSweep));
    QCOMPARE(files->titleText(), QStringLiteral("Delete 1 Files?"));
    QCOMPARE(files->messageText(),
             QStringLiteral("This will permanently delete 1 selected files. This action cannot "
                            "be undone."));
    // The twins' buttons: the folders page fills its primary, the files
    // page its destructive one.
    QVERIFY(!filled(folder->cancelButton()));
    // Both pages fill their confirm button and leave cancel unfilled; only what fills it differs.
    QVERIFY(filled(folder->confirmButton()));
    QVERIFY(!filled(files->cancelButton()));
    QVERIFY(filled(files->confirmButton()));
  }

  // Outcome snack bars never replace each other: each waits for the one
  // shown, so that no outcome goes unread.
  void statusSnackBarsQueue() {
    ui::Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget);
    nav.show();
    // 60000 ms keeps either bar from closing by itself while the test reads them.
    messages::statusSnackBar(&nav, QStringLiteral("Downloaded 2 items successfully"),
                             messages::SnackKind::success, 60000);
    messages::statusSnackBar(&nav, QStringLiteral("Delete failed: Exception: gone"),
                             messages::SnackKind::failure, 60000);
    // Only one bar exists at a time: the second outcome waits in a queue, not as a hidden second
    // bar.
    QCOMPARE(nav.findChildren<FloatingNotice*>(QStringLiteral("SnackBar")).size(), 1);
    // The first outcome is shown first; closing it through takeSnack lets the failure show next.
    QCOMPARE(test::takeSnack(nav), QStringLiteral("success: Downloaded 2 items successfully"));
    QCOMPARE(test::takeSnack(nav), QStringLiteral("failure: Delete failed: Exception: gone"));
  }

  // The folders page's header button shrinks while held; its files-page
  // twin keeps its size.
  void headerButtonPress() {
    for (BrowserLook look : {BrowserLook::folders, BrowserLook::files}) {
      int taps = 0;
      // The callback counts taps, to prove that a press and release gives exactly one.
      ModernButton button(look, Icon::folderAdd, QStringLiteral("New Folder"), [&taps] { ++taps; });
      button.resize(button.sizeHint());
      button.show();
      QTest::mousePress(&button, Qt::LeftButton);
      // The folders button animates down to 0.98, so it is waited for; the files button is already
      // at 1.0 and stays there.
      if (look == BrowserLook::folders)
        QTRY_COMPARE(button.drawnScale(), 0.98);
      else
        QCOMPARE(button.drawnScale(), 1.0);
      QTest::mouseRelease(&button, Qt::LeftButton);
      // On release both looks come back to full size, the folders one after its animation.
      QTRY_COMPARE(button.drawnScale(), 1.0);
      QCOMPARE(taps, 1);
    }
  }
};

// QTEST_MAIN makes the application and runs each private slot, with its data rows, in the order
// declared.
QTEST_MAIN(BrowserControlsTest)
#include "test_browser_controls.moc"
