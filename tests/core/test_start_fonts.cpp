// The bundled fonts at start-up: named (nothing read) before the first
// frame, registered on a worker after it, and in place before the first
// screen with text is built, even when nobody has started them. A process
// of its own: the font database starts without them.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#include <memory>

#include "utils/bundled_fonts.h"
#include "view/routes.h"

using namespace vexo;

class TestStartFonts : public QObject {
  Q_OBJECT

 private slots:
  void firstScreenWithTextHasTheBundledFonts_data() {
    QTest::addColumn<bool>("started");
    QTest::newRow("started on a worker after the first frame") << true;
    QTest::newRow("named only") << false;
  }
  void firstScreenWithTextHasTheBundledFonts() {
    QFETCH(bool, started);
    QFontDatabase::removeAllApplicationFonts();
    const QString fonts = qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/asstes/fonts");
    // As the start-up does: the shell's font is named, then the folder.
    QApplication::setFont(QFont(QStringLiteral("Satoshi")));
    bundled_fonts::useFolder(fonts);
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Satoshi")));
    if (started) bundled_fonts::startRegistering();
    std::unique_ptr<QWidget> login(routes::makeLogin());
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Inter", "JetBrains Mono", "Montserrat", "Poppins", "Satoshi"})
      QVERIFY2(families.contains(QString::fromLatin1(family)), family);
    QCOMPARE(QFontInfo(login->font()).family(), QStringLiteral("Satoshi"));
    // Nothing left to wait for: a second screen is built at once, a late
    // start changes nothing.
    bundled_fonts::startRegistering();
    bundled_fonts::waitUntilRegistered();
    std::unique_ptr<QWidget> again(routes::makeLogin());
    QCOMPARE(QFontInfo(again->font()).family(), QStringLiteral("Satoshi"));
  }
};

QTEST_MAIN(TestStartFonts)
#include "test_start_fonts.moc"
