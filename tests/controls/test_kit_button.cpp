// The kit's one button as a user meets it: which clicks reach its action,
// the pointer it shows, the colours of each state and the face of its label.
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "controls/button_looks.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

using namespace vexo;

namespace {

// A look with a colour of its own for every state.
ButtonLook stateLook() {
  ButtonLook look = button_looks::filled(palette::richBlack, palette::white, 160, 48, 8,
                                         text_styles::filledButton());
  look.hot = ButtonColors{.fill = palette::red500, .ink = palette::white};
  look.down = ButtonColors{.fill = palette::green500, .ink = palette::white};
  look.disabled = ButtonColors{.fill = palette::gray200, .ink = palette::gray500};
  return look;
}

// Each call grabs a fresh image and reads one fixed pixel, so the check sees the state as painted
// at that moment, not a cached frame.
QRgb groundOf(KitButton& button) { return button.grab().toImage().pixel(20, 4); }

}  // namespace

class KitButtonTest : public QObject {
  Q_OBJECT

 private slots:
  // In each row, taps is the number of actions expected per input. The test delivers two inputs, a
  // mouse click and a Space key, so it expects taps * 2.
  void clicksReachTheActionOnlyWhileItTakesThem_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QColor>("ground");
    // After its click the pointer is still over an enabled button.
    QTest::newRow("enabled") << true << false << 1 << int(Qt::PointingHandCursor)
                             << QColor(palette::red500);
    // Busy is expected to look like disabled: the gray200 fill and the arrow pointer, with no
    // action taken.
    QTest::newRow("disabled") << false << false << 0 << int(Qt::ArrowCursor)
                              << QColor(palette::gray200);
    QTest::newRow("busy") << true << true << 0 << int(Qt::ArrowCursor) << QColor(palette::gray200);
  }
  void clicksReachTheActionOnlyWhileItTakesThem() {
    QFETCH(bool, enabled);
    QFETCH(bool, busy);
    QFETCH(int, taps);
    QFETCH(int, cursor);
    QFETCH(QColor, ground);
    int tapped = 0;
    KitButton button(stateLook(), QStringLiteral("Save"), {}, [&tapped] { ++tapped; });
    // The spinner is looked up below as "saveSpinner", which is this object name followed by
    // "Spinner".
    button.setObjectName(QStringLiteral("save"));
    button.setEnabled(enabled);
    button.setBusy(busy);
    // The spy counts the clicked signal apart from the action, so a click that emits without
    // calling the action (or the reverse) fails the test.
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QTest::mouseClick(&button, Qt::LeftButton);
    // The Space key only reaches the button once it holds focus.
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QCOMPARE(tapped, taps * 2);
    QCOMPARE(clicks.count(), taps * 2);
    QCOMPARE(int(button.cursor().shape()), cursor);
    // In the enabled row the pointer still rests on the button after the mouse click, so the hot
    // fill red500 is expected rather than the resting richBlack.
    QCOMPARE(groundOf(button), ground.rgb());
    auto* spinner = button.findChild<QWidget*>(QStringLiteral("saveSpinner"));
    // A missing spinner counts as not visible, so the rows that are not busy pass whether or not
    // one was ever made.
    QCOMPARE(spinner && spinner->isVisible(), busy);
  }

  // Busy ends as it began: the label, the action and the hand come back.
  void busyEndsWithTheButtonAsBefore() {
    int tapped = 0;
    KitButton button(stateLook(), QStringLiteral("Save"), {}, [&tapped] { ++tapped; });
    button.setObjectName(QStringLiteral("save"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    const QImage before = button.grab().toImage();
    button.setBusy(true);
    QVERIFY(button.grab().toImage() != before);
    button.setBusy(false);
    // The spinner was made by the earlier setBusy(true), so the lookup finds it here.
    QVERIFY(!button.findChild<QWidget*>(QStringLiteral("saveSpinner"))->isVisible());
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    // A pixel-for-pixel match of the whole grab shows the label came back exactly as before.
    QCOMPARE(button.grab().toImage(), before);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(tapped, 1);
  }

  void theGroundFollowsThePointerAndThePress() {
    KitButton button(stateLook(), QStringLiteral("Save"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    button.setHoveredForTest(true);
    QCOMPARE(groundOf(button), QColor(palette::red500).rgb());
    // Pressed outranks hovered: while both hold, the fill is green500. Once released, it returns
    // to red500 because the hover is still set.
    button.setDown(true);
    QCOMPARE(groundOf(button), QColor(palette::green500).rgb());
    button.setDown(false);
    QCOMPARE(groundOf(button), QColor(palette::red500).rgb());
    button.setHoveredForTest(false);
    QCOMPARE(groundOf(button), QColor(palette::richBlack).rgb());
  }

  // A look whose hot colours fade gets there, and back, without a jump at
  // the end.
  void aFadingLookEndsOnItsHotColours() {
    ButtonLook look = stateLook();
    // With a 50 ms fade the fill passes through in-between colours. QTRY polls until the final
    // colour, so only the end point must be exact.
    look.hoverFadeMs = 50;
    KitButton button(look, QStringLiteral("Save"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    button.setHoveredForTest(true);
    QTRY_COMPARE(groundOf(button), QColor(palette::red500).rgb());
    button.setHoveredForTest(false);
    QTRY_COMPARE(groundOf(button), QColor(palette::richBlack).rgb());
  }

  void theLabelIsInTheLooksNamedStyle() {
    const KitButton pill(button_looks::pill(), QStringLiteral("Add Category"), Icon::add);
    QCOMPARE(pill.font(), text_styles::pillButton());
    // The pill look fixes the size at 190 by 48, however long its label is.
    QCOMPARE(pill.size(), QSize(190, 48));
    const KitButton filled(stateLook(), QStringLiteral("Save"));
    QCOMPARE(filled.font(), text_styles::filledButton());
  }
};

// The tests build widgets, so they need the full application object that QTEST_MAIN creates.
QTEST_MAIN(KitButtonTest)
#include "test_kit_button.moc"
