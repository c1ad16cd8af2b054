// The offline file entry, its grid card, the sub-folder card and the size
// and age texts of the offline pages and the tasks panels.
#include <QTest>

#include "utils/offline_format.h"
#include "view/home/home/offline_header_card.h"
#include "view/home/offline/compact_offline_file_grid_card.h"
#include "view/home/offline/offline_file_item.h"
#include "view/home/offline/offline_folder_card.h"
#include "view/home/tasks/tasks_panel_dialog.h"

using namespace vexo;

namespace {

// Fixed reference time: every entry made here is dated kNow, and the age tests measure from it, so
// no result depends on the wall clock.
const QDateTime kNow(QDate(2025, 3, 19), QTime(9, 0));

// Makes a shared FileItem at "/data/<name>", modified at kNow. With the default size of 0, a card
// built from it shows "0 B", which cardOverlays relies on.
FileItemPtr entry(const QString& name, bool directory = false, qint64 size = 0) {
  return std::make_shared<FileItem>(QStringLiteral("/data/") + name, name, directory, size, kNow);
}

}  // namespace

class OfflineItemsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pins a unit step. Under 1024 bytes stays in B, KB has one decimal, and MB and GB have
  // two. 1048575 bytes is still KB: 1048575 / 1024 = 1023.999 rounds to "1024.0 KB", and MB starts
  // only at 1048576. 3758096384 / 1073741824 = 3.5 gives "3.50 GB". A directory reads "--"
  // whatever size it carries.
  void fileSizes_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << false << "0 B";
    QTest::newRow("1023") << 1023LL << false << "1023 B";
    QTest::newRow("1024") << 1024LL << false << "1.0 KB";
    QTest::newRow("1536") << 1536LL << false << "1.5 KB";
    QTest::newRow("1048575") << 1048575LL << false << "1024.0 KB";
    QTest::newRow("1048576") << 1048576LL << false << "1.00 MB";
    QTest::newRow("1073741824") << 1073741824LL << false << "1.00 GB";
    QTest::newRow("3.5 GB") << 3758096384LL << false << "3.50 GB";
    QTest::newRow("directory") << 4096LL << true << "--";
  }
  void fileSizes() {
    QFETCH(qint64, size);
    QFETCH(bool, directory);
    QFETCH(QString, text);
    QCOMPARE(entry(QStringLiteral("x"), directory, size)->formattedSize(), text);
  }

  // The tasks panel writes MB with one decimal.
  void taskPanelBytes_data() {
    // The steps match fileSizes except at MB: 1048576 bytes gives "1.0 MB" here against "1.00 MB"
    // on a file entry, and 5242880 / 1048576 = 5 gives "5.0 MB". GB keeps two decimals in both.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("512") << 512LL << "512 B";
    QTest::newRow("1023") << 1023LL << "1023 B";
    QTest::newRow("1024") << 1024LL << "1.0 KB";
    QTest::newRow("1536") << 1536LL << "1.5 KB";
    QTest::newRow("1048575") << 1048575LL << "1024.0 KB";
    QTest::newRow("1048576") << 1048576LL << "1.0 MB";
    QTest::newRow("5 MB") << 5242880LL << "5.0 MB";
    QTest::newRow("1 GB") << 1073741824LL << "1.00 GB";
  }
  void taskPanelBytes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TaskItemWidget::_formatBytes(bytes), text);
  }

  // Whole units, truncated; a day is 24 hours of age, not a calendar day.
  void ages_data() {
    // Each row gives an age in seconds before kNow and the file and folder texts it must produce.
    // Units truncate: 90 s is "1m ago" and 23h59 is "23h ago". "Yesterday" covers 24 h up to just
    // under 48 h, and 6d23h still reads "6 days ago". At 14 days both show a calendar date; the
    // file form pads day and month to two digits, the folder form does not.
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    const qint64 m = 60, h = 3600, d = 86400;
    QTest::newRow("59 s") << 59LL << "Just now"
                          << "Just now";
    QTest::newRow("60 s") << 60LL << "1m ago"
                          << "1m ago";
    QTest::newRow("90 s") << 90LL << "1m ago"
                          << "1m ago";
    QTest::newRow("59m59s") << (59 * m + 59) << "59m ago"
                            << "59m ago";
    QTest::newRow("60 min") << h << "1h ago"
                            << "1h ago";
    QTest::newRow("23h59") << (23 * h + 59 * m) << "23h ago"
                           << "23h ago";
    QTest::newRow("24 h") << d << "Yesterday"
                          << "Yesterday";
    QTest::newRow("30 h") << 30 * h << "Yesterday"
                          << "Yesterday";
    QTest::newRow("47h59") << (47 * h + 59 * m) << "Yesterday"
                           << "Yesterday";
    QTest::newRow("48 h") << 2 * d << "2 days ago"
                          << "2 days ago";
    QTest::newRow("6d23h") << (6 * d + 23 * h) << "6 days ago"
                           << "6 days ago";
    QTest::newRow("14 days") << 14 * d << "05/03/2025"
                             << "5/3/2025";
    // A negative age puts the modified time three days after kNow, and such a future time reads
    // "Just now" rather than a negative count.
    QTest::newRow("3 days ahead") << -3 * d << "Just now"
                                  << "Just now";
  }
  void ages() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    const QDateTime modified = kNow.addSecs(-secondsAgo);
    FileItem item(QStringLiteral("/x"), QStringLiteral("x"), false, 0, modified);
    QCOMPARE(item.formattedDate(kNow), file);
    // FolderItem is built from path, name, modified time and item count. The same age goes through
    // both types, so their texts are checked side by side.
    FolderItem sub{QStringLiteral("/x"), QStringLiteral("x"), modified, 0};
    QCOMPARE(sub.formattedDate(kNow), folder);
  }

  // The extension is the lower-cased text after the last dot, so "archive.tar.gz" gives "gz", and
  // a name with no dot or a trailing dot gives "". Matching ignores case. Extensions outside the
  // kind lists, such as jpe and m4a, get the plain file icon and colour. A directory named
  // "Trip.png" keeps the extension "png" but gets the folder icon and colour.
  void kinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("color");
    QTest::newRow("tar.gz") << "archive.tar.gz" << false << "gz" << int(Icon::archive) << "#8b5cf6";
    QTest::newRow("Scan.JPG") << "Scan.JPG" << false << "jpg" << int(Icon::image) << "#f59e0b";
    QTest::newRow("Scan.jpe") << "Scan.jpe" << false << "jpe" << int(Icon::file) << "#64748b";
    QTest::newRow("voice note") << "voice_note_1.m4a" << false << "m4a" << int(Icon::file)
                                << "#64748b";
    QTest::newRow("README") << "README" << false << "" << int(Icon::file) << "#64748b";
    QTest::newRow("ends in dot") << "notes." << false << "" << int(Icon::file) << "#64748b";
    QTest::newRow("pdf") << "Report.PDF" << false << "pdf" << int(Icon::pdf) << "#ef4444";
    QTest::newRow("video") << "clip.mkv" << false << "mkv" << int(Icon::video) << "#ec4899";
    QTest::newRow("audio") << "a.flac" << false << "flac" << int(Icon::audio) << "#06b6d4";
    QTest::newRow("document") << "b.docx" << false << "docx" << int(Icon::document) << "#3b82f6";
    QTest::newRow("sheet") << "c.csv" << false << "csv" << int(Icon::tableThin) << "#10b981";
    QTest::newRow("folder named Trip.png")
        << "Trip.png" << true << "png" << int(Icon::folderThin) << "#6574ed";
  }
  void kinds() {
    QFETCH(QString, name);
    QFETCH(bool, directory);
    QFETCH(QString, extension);
    QFETCH(int, icon);
    QFETCH(QString, color);
    const FileItemPtr item = entry(name, directory);
    QCOMPARE(item->extension(), extension);
    QCOMPARE(int(item->kindIcon()), icon);
    QCOMPARE(item->typeColor().name(), color);
  }

  // These checks go by name alone: a directory named "Trip.png" counts as an image, tif and heic
  // are not on the image list, and md is not on the document list.
  void kindListsByName() {
    QVERIFY(entry(QStringLiteral("Trip.png"), true)->isImage());  // by name, even a folder
    QVERIFY(!entry(QStringLiteral("a.tif"))->isImage());
    QVERIFY(!entry(QStringLiteral("a.heic"))->isImage());
    QVERIFY(entry(QStringLiteral("a.webp"))->isImage());
    QVERIFY(!entry(QStringLiteral("n.md"))->isDocument());
    QVERIFY(entry(QStringLiteral("x.7z"))->isArchive());
  }

  // What the card draws over its picture, by hover x selection mode x selected.
  void cardOverlays_data() {
    // The expected text has one letter per overlay in this order: C check box, T tick, D download,
    // X delete, B badge, with '-' for hidden.
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("selectionMode");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("expected");  // checkbox, ticked, download, delete, badge
    // An idle file shows only its badge. Hover swaps the badge for the check box, download and
    // delete. Selection mode alone shows just the check box. A selected card adds the tick and
    // keeps its badge only outside selection mode. Neither folder row shows download or badge.
    QTest::newRow("idle file") << false << false << false << false << "----B";
    QTest::newRow("hovered file") << false << true << false << false << "C-DX-";
    QTest::newRow("selection mode") << false << false << true << false << "C----";
    QTest::newRow("hovered in selection") << false << true << true << false << "C-DX-";
    QTest::newRow("selected, no mode") << false << false << false << true << "CT--B";
    QTest::newRow("selected in mode") << false << false << true << true << "CT---";
    QTest::newRow("hovered folder") << true << true << false << false << "C--X-";
    QTest::newRow("idle folder") << true << false << false << false << "-----";
  }
  void cardOverlays() {
    QFETCH(bool, directory);
    QFETCH(bool, hovered);
    QFETCH(bool, selectionMode);
    QFETCH(bool, selected);
    QFETCH(QString, expected);
    CompactOfflineFileGridCard card;
    CompactOfflineFileGridCard::Fields fields;
    fields.file =
        entry(directory ? QStringLiteral("Scans") : QStringLiteral("voice.m4a"), directory);
    fields.isSelected = selected;
    fields.isSelectionMode = selectionMode;
    card.setFields(fields);
    // Sets the hover state without moving a real mouse over the card.
    card.setHoveredForTest(hovered);
    const auto o = card.overlays();
    QString got;
    got += o.checkBox ? 'C' : '-';
    got += o.ticked ? 'T' : '-';
    got += o.downloadButton ? 'D' : '-';
    got += o.deleteButton ? 'X' : '-';
    got += o.badge ? 'B' : '-';
    QCOMPARE(got, expected);
    // The shade over the picture is drawn exactly when the check box is.
    QCOMPARE(o.shade, o.checkBox);
    if (!directory) {
      // The badge is the upper-cased extension of "voice.m4a". The size is "0 B" because entry()
      // gives size 0, while a folder card shows "Folder" in place of a size.
      QCOMPARE(o.badgeText, QStringLiteral("M4A"));
      QCOMPARE(card.sizeText(), QStringLiteral("0 B"));
    } else {
      QCOMPARE(card.sizeText(), QStringLiteral("Folder"));
    }
  }

  // Clicks reach the action of the part they land on.
  void cardActions() {
    // The fixed size of 180 x 165 puts each click on a known part: the info strip at y = 140, the
    // check box at (19, 19), delete at x = 180 - 8 - 14 = 158, and download a further 28 + 6 = 34
    // px left, at x = 124.
    CompactOfflineFileGridCard card;
    QStringList calls;
    CompactOfflineFileGridCard::Fields fields;
    fields.file = entry(QStringLiteral("a.jpg"));
    fields.onTap = [&] { calls << "tap"; };
    fields.onLongPress = [&] { calls << "long"; };
    fields.onSelect = [&] { calls << "select"; };
    fields.onDownload = [&] { calls << "download"; };
    fields.onDelete = [&] { calls << "delete"; };
    card.setFields(fields);
    card.resize(180, 165);
    card.show();
    // Hover must be on before the clicks, since delete and download show only on hover.
    card.setHoveredForTest(true);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(90, 140));           // the info strip
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(19, 19));            // the check box
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(180 - 8 - 14, 22));  // delete
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(180 - 8 - 28 - 6 - 14, 22));  // download
    // The press is held on the picture with no release, and QTRY_COMPARE waits until the long
    // press fires by itself as the fifth call. The release comes afterwards, and the final list
    // shows it added no tap.
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(90, 80));
    QTRY_COMPARE(calls.size(), 5);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(90, 80));
    QCOMPARE(calls, QStringList({"tap", "select", "delete", "download", "long"}));
  }

  // Idle, the folder card shows its item-count badge and no check box, and hover swaps them.
  // clickPart drives a named part directly; the check box calls onLongPress, recorded here as
  // "toggle". In selection mode the check box stays and the badge stays hidden even without hover.
  void folderCardParts() {
    OfflineFolderCard card;
    QStringList calls;
    OfflineFolderCard::Fields fields;
    fields.folder = {QStringLiteral("/r/scans"), QStringLiteral("scans"), kNow, 7};
    fields.onTap = [&] { calls << "tap"; };
    fields.onLongPress = [&] { calls << "toggle"; };
    fields.onDownload = [&] { calls << "download"; };
    fields.onDelete = [&] { calls << "delete"; };
    card.setFields(fields);
    QVERIFY(card.badgeShown());
    QCOMPARE(card.badgeText(), QStringLiteral("7 items"));
    QVERIFY(!card.checkBoxShown());
    card.setHoveredForTest(true);
    QVERIFY(!card.badgeShown());
    QVERIFY(card.checkBoxShown());
    card.clickPart(OfflineFolderCard::checkBox);
    card.clickPart(OfflineFolderCard::downloadButton);
    card.clickPart(OfflineFolderCard::card);
    QCOMPARE(calls, QStringList({"toggle", "download", "tap"}));
    fields.isSelectionMode = true;
    card.setFields(fields);
    card.setHoveredForTest(false);
    QVERIFY(!card.badgeShown());
    QVERIFY(card.checkBoxShown());
  }

  // Counts read as English needs: one noun for 1, the plural for 0 and more.
  void countsInTheirSingularAndPlural_data() {
    // The header badge uses the capitalised "Folder"/"Folders" and the folder card the lower-case
    // "item"/"items"; 0 takes the plural in both.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QString>("items");
    QTest::newRow("none") << 0 << "0 Folders"
                          << "0 items";
    QTest::newRow("one") << 1 << "1 Folder"
                         << "1 item";
    QTest::newRow("two") << 2 << "2 Folders"
                         << "2 items";
  }
  void countsInTheirSingularAndPlural() {
    QFETCH(int, count);
    QFETCH(QString, folders);
    QFETCH(QString, items);
    OfflineHeaderCard header;
    header.setContent(count, QStringLiteral("/sync"));
    QCOMPARE(header.badgeText(), folders);
    OfflineFolderCard card;
    OfflineFolderCard::Fields fields;
    fields.folder = {QStringLiteral("/r/scans"), QStringLiteral("scans"), kNow, count};
    card.setFields(fields);
    QCOMPARE(card.badgeText(), items);
  }
};

QTEST_MAIN(OfflineItemsTest)
#include "test_offline_items.moc"
