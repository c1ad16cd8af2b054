// The account forms' rules, colours from text, the breakpoint and the
// branding pane's grid and compact mode.
#include <QTest>

#include "controls/look/palette.h"
#include "controls/responsive.h"
#include "utils/form_validators.h"
#include "utils/hex_to_color.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/grid_painter.h"

using namespace vexo;

namespace {
QString orNone(const std::optional<QString>& text) {
  return text.value_or(QStringLiteral("<none>"));
}
const QString kNone = QStringLiteral("<none>");
const QString kInvalidEmail = QStringLiteral("Please enter a valid email");
const QString kMix = QStringLiteral("Include uppercase, lowercase, and number");
}  // namespace

class AccountRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void emailRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "doctor@clinic.com" << kNone;
    QTest::newRow("dots hyphens underscores") << "a.b-c_d@x.y.com" << kNone;
    QTest::newRow("upper case") << "A.B@CLINIC.CO" << kNone;
    QTest::newRow("four-letter label") << "x@y.info" << kNone;
    QTest::newRow("two-letter label") << "x@mail.example.de" << kNone;
    QTest::newRow("empty") << ""
                           << "Email is required";
    QTest::newRow("blanks") << "   " << kInvalidEmail;
    QTest::newRow("plus") << "a+b@x.com" << kInvalidEmail;
    QTest::newRow("five-letter label") << "a@x.museu" << kInvalidEmail;
    QTest::newRow("one-letter label") << "a@x.c" << kInvalidEmail;
    QTest::newRow("no dot after @") << "a@xcom" << kInvalidEmail;
    QTest::newRow("dot last") << "a@x.com." << kInvalidEmail;
    QTest::newRow("leading blank") << " a@x.com" << kInvalidEmail;
    QTest::newRow("trailing blank") << "a@x.com " << kInvalidEmail;
    QTest::newRow("inner blank") << "a b@x.com" << kInvalidEmail;
    QTest::newRow("letter outside ASCII") << QString::fromUtf8("\xc3\xa9@x.com") << kInvalidEmail;
    QTest::newRow("non-ASCII in domain") << QString::fromUtf8("a@x\xc3\xa9.com") << kInvalidEmail;
    QTest::newRow("trailing line break") << "a@x.com\n" << kInvalidEmail;
    QTest::newRow("line break inside") << "a@x.com\nb@y.com" << kInvalidEmail;
    QTest::newRow("two @") << "a@b@x.com" << kInvalidEmail;
  }
  void emailRule() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(orNone(form_validators::validateEmail(text)), expected);
  }

  void signInPasswordRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "Password is required";
    QTest::newRow("seven") << "abcdefg"
                           << "Password must be at least 8 characters";
    QTest::newRow("eight of anything") << "        " << kNone;
  }
  void signInPasswordRule() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(orNone(form_validators::validateLoginPassword(text)), expected);
  }

  void signUpPasswordRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("good") << "Abcdefg1" << kNone;
    QTest::newRow("blanks kept and allowed") << " Abcdef1 " << kNone;
    QTest::newRow("empty") << ""
                           << "Password is required";
    QTest::newRow("seven with all kinds") << "Abcdef1"
                                          << "Password must be at least 8 characters";
    QTest::newRow("no upper") << "abcdefg1" << kMix;
    QTest::newRow("no lower") << "ABCDEFG1" << kMix;
    QTest::newRow("no digit") << "Abcdefgh" << kMix;
    QTest::newRow("upper only outside ASCII") << QString::fromUtf8(
                                                     "\xc3\x89"
                                                     "bcdefg1")
                                              << kMix;
    QTest::newRow("trailing line break") << "Abcdefg1\n" << kMix;
    QTest::newRow("carriage return") << "Abcdefg1\r" << kMix;
    // Length counts UTF-16 code units: one emoji is two.
    QTest::newRow("surrogate pairs count twice")
        << QString::fromUtf8("Ab1c\xf0\x9f\x98\x80\xf0\x9f\x98\x80") << kNone;
  }
  void signUpPasswordRule() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(orNone(form_validators::validateNewPassword(text)), expected);
  }

  void nameAndConfirmationRules() {
    QCOMPARE(orNone(form_validators::validateName(" a ")), "Name must be at least 2 characters");
    QCOMPARE(orNone(form_validators::validateName("   ")), "Name is required");
    QCOMPARE(orNone(form_validators::validateName(" Jo ")), kNone);
    QCOMPARE(orNone(form_validators::validateConfirmPassword("", "Abcdefg1")),
             "Please confirm your password");
    QCOMPARE(orNone(form_validators::validateConfirmPassword("Abcdefg1 ", "Abcdefg1")),
             "Passwords do not match");
    QCOMPARE(orNone(form_validators::validateConfirmPassword("Abcdefg1", "Abcdefg1")), kNone);
  }

  void colourFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("argb");
    QTest::newRow("hash and six") << "#8f8f8f" << 0xFF8F8F8Fu;
    QTest::newRow("six alone") << "8f8f8f" << 0xFF8F8F8Fu;
    QTest::newRow("eight with alpha") << "#80aabbcc" << 0x80AABBCCu;
    QTest::newRow("eight without hash") << "80aabbcc" << 0x80AABBCCu;
    QTest::newRow("three: no alpha added") << "abc" << 0x00000ABCu;
    QTest::newRow("hash in the middle") << "8f#8f8f" << 0xFF8F8F8Fu;
  }
  void colourFromText() {
    QFETCH(QString, text);
    QFETCH(uint, argb);
    QCOMPARE(hex_to_color::fromHex(text).rgba(), QRgb(argb));
  }

  void colourFromTextRejectsNonHex() {
    for (const char* text : {"zzzzzz", "#12345g", "", "#"}) {
      bool threw = false;
      try {
        hex_to_color::fromHex(QString::fromLatin1(text));
      } catch (const std::exception&) {
        threw = true;
      }
      QVERIFY2(threw, text);
    }
  }

  void paletteParsesWhole() {
    QCOMPARE(palette::folderColors().size(), 24);
    QCOMPARE(palette::folderColors().first(), QStringLiteral("#8f8f8f"));
    QCOMPARE(palette::folderColors().last(), QStringLiteral("#a47ae2"));
    for (const QString& text : palette::folderColors())
      QCOMPARE(hex_to_color::fromHex(text).alpha(), 255);
  }

  void mobileBreakpoint() {
    QVERIFY(Responsive::isMobileWidth(849.5));
    QVERIFY(!Responsive::isMobileWidth(850));
    QWidget window;
    window.resize(849, 600);
    QVERIFY(Responsive::isMobile(&window));
    window.resize(850, 600);
    QVERIFY(!Responsive::isMobile(&window));
  }

  void gridLines() {
    const QList<QLineF> lines = GridPainter::lines(QSizeF(100, 50));
    QList<QLineF> expected = {QLineF(0, 0, 0, 50), QLineF(40, 0, 40, 50), QLineF(80, 0, 80, 50),
                              QLineF(0, 0, 100, 0), QLineF(0, 40, 100, 40)};
    QCOMPARE(lines, expected);
  }

  void compactMode_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("compact");
    QTest::newRow("narrow and tall") << QSize(500, 900) << true;
    QTest::newRow("wide, low") << QSize(700, 740) << true;
    QTest::newRow("regular") << QSize(700, 800) << false;
    QTest::newRow("edges") << QSize(520, 760) << false;
  }
  void compactMode() {
    QFETCH(QSize, size);
    QFETCH(bool, compact);
    QCOMPARE(account_ui::isCompact(size), compact);
    // Only the sign-in pane follows it.
    BrandingPanel signIn(BrandingVariant::signIn);
    signIn.resize(size);
    signIn.show();
    QCOMPARE(signIn.isCompact(), compact);
    BrandingPanel signUp(BrandingVariant::signUp);
    signUp.resize(size);
    signUp.show();
    QVERIFY(!signUp.isCompact());
  }
};

QTEST_MAIN(AccountRulesTest)
#include "test_account_rules.moc"
