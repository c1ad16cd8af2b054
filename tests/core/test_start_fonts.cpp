// The bundled fonts at start-up: registered on a worker while the splash
// shows, and in place before the first screen with text is built. A process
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
  void firstScreenWithTextHasTheBundledFonts() {
    const QString fonts = qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/asstes/fonts");
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Satoshi")));
    // As the root does: the shell's font is named before it is registered.
    QApplication::setFont(QFont(QStringLiteral("Satoshi")));
    bundled_fonts::startRegistering(fonts);
    std::unique_ptr<QWidget> login(routes::makeLogin());
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Inter", "JetBrains Mono", "Montserrat", "Poppins", "Satoshi"})
      QVERIFY2(families.contains(QString::fromLatin1(family)), family);
    QCOMPARE(QFontInfo(login->font()).family(), QStringLiteral("Satoshi"));
    // Nothing left to wait for: a second screen is built at once.
    bundled_fonts::waitUntilRegistered();
    std::unique_ptr<QWidget> again(routes::makeLogin());
    QCOMPARE(QFontInfo(again->font()).family(), QStringLiteral("Satoshi"));
  }
};

QTEST_MAIN(TestStartFonts)
#include "test_start_fonts.moc"
