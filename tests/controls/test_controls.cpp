// The kit's shared widgets as a user meets them: what they cover, what a
// click on them reaches, and the colours they end on.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "controls/button_looks.h"
#include "controls/look/palette.h"
#include "controls/no_page_found.h"
#include "controls/tap_card.h"
#include "controls/toggle_switch.h"
#include "controls/veil.h"

using namespace vexo;

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void blendRunsFromOneColourToTheOther_data() {
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::addColumn<qreal>("t");
    QTest::addColumn<QColor>("expected");
    const QColor black(palette::black), white(palette::white);
    QTest::newRow("start") << black << white << 0.0 << black;
    QTest::newRow("end") << black << white << 1.0 << white;
    QTest::newRow("half way") << black << white << 0.5 << QColor::fromRgbF(0.5, 0.5, 0.5);
    QTest::newRow("alpha too") << palette::withAlpha(white, 0.0) << white << 0.25
                               << palette::withAlpha(white, 0.25);
    QTest::newRow("below 0 holds at the start") << black << white << -0.4 << black;
    QTest::newRow("above 1 holds at the end") << black << white << 1.7 << white;
  }
  void blendRunsFromOneColourToTheOther() {
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QFETCH(qreal, t);
    QFETCH(QColor, expected);
    const QColor got = palette::blend(from, to, t);
    QVERIFY(got.isValid());
    QCOMPARE(got.rgba(), expected.rgba());
  }

  // The veil lies over the whole parent however it is sized, and a click
  // on a control under it goes nowhere.
  void veilCoversItsParentAndTakesTheClicks() {
    QWidget page;
    page.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("Go"), &page);
    button->setGeometry(100, 80, 100, 40);
    QSignalSpy clicked(button, &QPushButton::clicked);
    auto* veil = new Veil(Veil::frostedLarge(), QStringLiteral("Syncing..."), &page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!veil->isVisible());

    veil->show();
    page.resize(420, 260);
    QTRY_COMPARE(veil->geometry(), page.rect());
    QWidget* hit = page.childAt(button->geometry().center());
    QVERIFY(hit == veil || veil->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&page, button->geometry().center()));
    QCOMPARE(clicked.count(), 0);

    veil->hide();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
  }

  void veilShowsItsLineOnlyWhenThereIsOne() {
    QWidget page;
    page.resize(300, 200);
    auto* veil = new Veil(Veil::dim(), QString(), &page);
    page.show();
    veil->show();
    auto* line = veil->findChild<QLabel*>(QStringLiteral("veilText"));
    QVERIFY(line && !line->isVisible());
    veil->setText(QStringLiteral("Moving files... 1 of 3"));
    QVERIFY(line->isVisible());
    QCOMPARE(veil->text(), QStringLiteral("Moving files... 1 of 3"));
    veil->setText(QString());
    QVERIFY(!line->isVisible());
  }

  // A click flips the switch and reports it; setOn shows a state quietly.
  // Either way the track ends in the switch's own colour.
  void toggleSwitchFlipsAndEndsInItsColour() {
    ToggleSwitch toggle(palette::offline);
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    // The track shows left of the knob when on, right of it when off.
    const QPoint left(7, toggle.height() / 2), right(toggle.width() - 7, toggle.height() / 2);
    auto shown = [&](QPoint at) { return toggle.grab().toImage().pixelColor(at).rgb(); };
    QCOMPARE(shown(right), QColor(palette::slate300).rgb());

    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(toggle.isChecked());
    QTRY_COMPARE(shown(left), QColor(palette::offline).rgb());

    toggle.setOn(false);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(shown(right), QColor(palette::slate300).rgb());
  }

  // A click on the card runs its action, a click on a button on it only the
  // button's, and a press that leaves the card before its release nothing.
  void tapCardRunsItsActionOnlyForItsOwnClicks() {
    int taps = 0, edits = 0;
    TapCard card(
        {.radius = 10,
         .fill = palette::white,
         .hoverFill = palette::slate50,
         .border = palette::slate200,
         .hoverBorder = palette::slate200},
        [&] { ++taps; }, nullptr);
    card.resize(300, 56);
    auto* edit = new KitButton(
        button_looks::iconTile(24, 6, 20, {.ink = palette::black},
                               {.fill = palette::slate100, .ink = palette::black}),
        QString(), Icon::edit, [&] { ++edits; }, &card);
    edit->move(260, 16);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 28));
    QCOMPARE(taps, 1);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(edits, 1);
    QCOMPARE(taps, 1);
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(40, 28));
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(40, 90));
    QCOMPARE(taps, 1);
  }

  // The empty-state block, made before its window is placed, shows its
  // picture and texts in the scroll area at the window's breakpoint, and
  // again at the other one when the window crosses it.
  void emptyStateBlockShowsAtTheWindowsBreakpoint() {
    QWidget window;
    window.resize(1280, 720);
    auto* block = new NoPageFound(QStringLiteral("No Items Found"),
                                  QStringLiteral("Click the Add button to create a new item"),
                                  QStringLiteral("asstes/images/not-found.jpg"), &window);
    auto* title = block->findChild<QLabel*>(QStringLiteral("noPageTitle"));
    auto* subtitle = block->findChild<QLabel*>(QStringLiteral("noPageSubtitle"));
    QVERIFY(title && subtitle);
    QCOMPARE(title->text(), QStringLiteral("No Items Found"));
    block->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const struct {
      int width, side, titlePx, subtitlePx;
    } cases[] = {{1280, 400, 22, 18}, {700, 200, 18, 14}, {1000, 400, 22, 18}};
    for (const auto& c : cases) {
      window.resize(c.width, 720);
      block->setGeometry(window.rect());
      QTRY_COMPARE(block->imageLabel()->size(), QSize(c.side, c.side));
      QCOMPARE(block->widget(), block->content());
      for (QLabel* label : {block->imageLabel(), title, subtitle})
        QVERIFY2(label->isVisible() && block->viewport()->isAncestorOf(label),
                 qPrintable(label->objectName()));
      QCOMPARE(title->font().pixelSize(), c.titlePx);
      QCOMPARE(title->font().weight(), QFont::DemiBold);
      QCOMPARE(subtitle->font().pixelSize(), c.subtitlePx);
      QVERIFY(subtitle->text().contains(QStringLiteral("create a new item")));
      QVERIFY(title->geometry().bottom() < subtitle->geometry().top());
    }
  }
};

QTEST_MAIN(ControlsTest)
#include "test_controls.moc"
