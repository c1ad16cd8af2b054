// The demo account's sample files, as the run command's storage stand-in
// serves them: what John Carter's record shows after signing in.
#include <QPdfDocument>
#include <QTest>

#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "standins/demo_samples_seed.h"

using namespace vexo;

class DemoSamplesTest : public QObject {
  Q_OBJECT

 private slots:
  void theRecordShowsBothFoldersAndEveryKind() {
    // The fixture is built for account 7, and seeding the same 7 writes into its storage; every
    // path checked below starts with that number.
    test::DriveFixture fx(7);
    const QStringList written = test::seedDemoSamples(fx.storage, 7);
    QVERIFY(!written.isEmpty());
    // Comparing with a sorted copy means storage must hold exactly the objects the seeder reports,
    // no more and no fewer, and list them in sorted order.
    QStringList sorted = written;
    sorted.sort();
    QCOMPARE(fx.storage.objectNames(), sorted);

    const StorageListResult record =
        test::await(DesktopStorageRest::list(QStringLiteral("7/John Carter")));
    // A list at a folder gives its subfolders as prefixes and its files as items, both as full
    // paths; the record's only direct file is the .keep marker.
    QCOMPARE(record.prefixes,
             QStringList({"7/John Carter/Lab results", "7/John Carter/Sample files"}));
    QCOMPARE(record.items, QStringList({"7/John Carter/.keep"}));

    const StorageListResult samples =
        test::await(DesktopStorageRest::list(QStringLiteral("7/John Carter/Sample files")));
    QStringList names;
    // section with -1 keeps what follows the last slash, so ".../Sample files/lab_report.pdf"
    // becomes "lab_report.pdf"; the sort then makes the check independent of listing order.
    for (const QString& item : samples.items) names.append(item.section(QLatin1Char('/'), -1));
    names.sort();
    QCOMPARE(names,
             QStringList({".keep", "chest_xray_preview.png", "exercise_demo.mp4", "lab_report.pdf",
                          "medication_list.txt", "referral_letter.docx", "visit_note.m4a",
                          "visit_note.m4a.summary.md", "visit_note.m4a.transcript.txt"}));
    // The folder marker holds a single zero byte, not an empty body.
    QCOMPARE(fx.storage.objectBytes(QStringLiteral("7/John Carter/Sample files/.keep")),
             QByteArray(1, '\0'));

    // The research note's folder holds files too (its rename moves them).
    const StorageListResult note =
        test::await(DesktopStorageRest::list(QStringLiteral("7/Insulin Study")));
    QCOMPARE(note.prefixes, QStringList({"7/Insulin Study/Papers"}));
    QCOMPARE(test::await(DesktopStorageRest::list(QStringLiteral("7/Insulin Study/Papers"))).items,
             QStringList({"7/Insulin Study/Papers/.keep",
                          "7/Insulin Study/Papers/blood_panel_2024-02.txt",
                          "7/Insulin Study/Papers/lab_report.pdf"}));

    // Each file as an upload of the app leaves it: its content type and
    // "modifiedTime", and its bytes.
    const QString pdf = QStringLiteral("7/John Carter/Sample files/lab_report.pdf");
    const StorageObjectMetadata meta = test::await(DesktopStorageRest::metadata(pdf));
    // The content type is optional in the metadata result, so the expected value is wrapped the
    // same way.
    QCOMPARE(meta.contentType, std::optional<QString>(QStringLiteral("application/pdf")));
    // The custom fields sit under the stored object's "metadata" key, and modifiedTime must parse
    // as ISO 8601 with milliseconds.
    const QJsonObject custom = fx.storage.objectMetadata(pdf).value("metadata").toObject();
    QVERIFY(QDateTime::fromString(custom.value("modifiedTime").toString(), Qt::ISODateWithMs)
                .isValid());
    const QByteArray bytes = test::await(DesktopStorageRest::downloadBytes(pdf));
    QFile source(test::defaultDemoSamplesFolder() + QStringLiteral("/lab_report.pdf"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Byte-for-byte equality with the file on disk shows the seeder copies each sample unchanged.
    QCOMPARE(bytes, source.readAll());

    // The PDF has pages to turn.
    QPdfDocument document;
    // Loading the source file is enough here because its bytes were just shown equal to the stored
    // object.
    QCOMPARE(document.load(source.fileName()), QPdfDocument::Error::None);
    QVERIFY(document.pageCount() >= 5);

    const StorageListResult lab =
        test::await(DesktopStorageRest::list(QStringLiteral("7/John Carter/Lab results")));
    QCOMPARE(lab.items.size(), 3);  // the marker and two files
  }

  void missingSamplesSeedNothing() {
    test::DriveFixture fx(7);
    // A samples folder that does not exist yields an empty list and writes nothing, rather than
    // failing.
    QVERIFY(test::seedDemoSamples(fx.storage, 7, QStringLiteral("/nonexistent")).isEmpty());
    QCOMPARE(fx.storage.objectNames(), QStringList());
  }
};

QTEST_MAIN(DemoSamplesTest)
#include "test_demo_samples.moc"
