// The disease picker (the searchable dropdown of the patient form) and the
// clickable column title of the category lists, driven with the mouse and
// the keyboard as a user would.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "controls/custom_drop_down_with_search.h"
#include "controls/table_header.h"
#include "support/test_support.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"

using namespace vexo;

namespace {

Disease disease(qint64 id, const QString& title) {
  Disease d;
  d.id = id;
  d.title = title;
  return d;
}

QList<Disease> library() {
  return {disease(1, "Diabetes"), disease(2, "Asthma"), disease(3, "Type 2 DIABETES"),
          disease(4, "Hypertension")};
}

// The panel's scrolling list and where its rows are, as the user sees them.
QAbstractScrollArea* listOf(CustomDropDownWithSearch* picker) {
  return qobject_cast<QAbstractScrollArea*>(picker->panel());
}

constexpr int kSearchBlock = 60;  // the search input and its padding above the rows

// The centre of shown row `index` (the create row is index = number of rows).
QPoint rowCentre(CustomDropDownWithSearch* picker, int index) {
  QAbstractScrollArea* list = listOf(picker);
  const int y = kSearchBlock + index * CustomDropDownWithSearch::kRowHeight +
                CustomDropDownWithSearch::kRowHeight / 2 - list->verticalScrollBar()->value();
  return {list->viewport()->width() / 2, y};
}

// Scrolls the panel until the row is in view, then clicks it.
void clickRow(CustomDropDownWithSearch* picker, int index) {
  QAbstractScrollArea* list = listOf(picker);
  const int top = kSearchBlock + index * CustomDropDownWithSearch::kRowHeight;
  list->verticalScrollBar()->setValue(top);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(picker, index));
}

void clickField(CustomDropDownWithSearch* picker) {
  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rect().center());
}

}  // namespace

class DiseasePickerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window;
  QPointer<CustomDropDownWithSearch> picker;
  QList<Disease> items;  // the caller's list, read at each opening
  QStringList calls;     // what the callbacks saw, in order
  QList<Disease> chosen;

  void makePicker(std::optional<Disease> selected = std::nullopt) {
    window = std::make_unique<QWidget>();
    window->resize(600, 520);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(40, 40, 40, 40);
    column->addWidget(new QLabel("Disease", window.get()));
    picker = new CustomDropDownWithSearch(
        [this] { return items; }, selected,
        [this](const Disease& d) {
          calls << QStringLiteral("changed open=%1").arg(picker->isOpen());
          chosen << d;
        },
        [this] { calls << QStringLiteral("create open=%1").arg(picker->isOpen()); }, window.get());
    column->addWidget(picker);
    column->addStretch(1);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
  }

  void init() {
    items = library();
    calls.clear();
    chosen.clear();
  }

  void cleanup() { window.reset(); }

  // ---- The field --------------------------------------------------------------

  void fieldShowsTheChoiceOrTheHint() {
    makePicker();
    QCOMPARE(picker->fieldText(), QStringLiteral("Select Disease"));
    QCOMPARE(picker->fieldRect().height(), 56.0);
    picker->setSelected(disease(2, "Asthma"));
    QCOMPARE(picker->fieldText(), QStringLiteral("Asthma"));
  }

  // Open: active (dark border 2, scaled 1.02) with the panel under the field
  // in the window's top layer; closed again by a second click on the field.
  void openingAndClosingFromTheField() {
    makePicker();
    QCOMPARE(picker->scale(), 1.0);
    QCOMPARE(picker->borderWidth(), 1.5);
    clickField(picker);
    QVERIFY(picker->isOpen());
    QVERIFY(picker->isActive());
    QTRY_COMPARE(picker->scale(), 1.02);
    QCOMPARE(picker->borderWidth(), 2.0);

    QWidget* panel = picker->panel();
    QVERIFY(panel && panel->isVisible());
    // Not inside the form's layout: a layer over the whole window, on top.
    QVERIFY(!picker->isAncestorOf(panel));
    QWidget* layer = panel->parentWidget();
    QCOMPARE(layer->parentWidget(), window.get());
    QCOMPARE(layer->geometry(), window->rect());
    QCOMPARE(window->children().last(), layer);
    const QRectF field = picker->fieldRect();
    const QPoint fieldBottomLeft = picker->mapTo(window.get(), field.bottomLeft().toPoint());
    const QRect box(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
    QCOMPARE(box.left(), fieldBottomLeft.x());
    QCOMPARE(box.top(), fieldBottomLeft.y() + 4);
    QCOMPARE(box.width(), qRound(field.width()));
    QCOMPARE(box.height(), 240);
    QCOMPARE(picker->searchInput()->placeholderText(), QStringLiteral("Search here..."));
    QVERIFY(panel->isAncestorOf(picker->searchInput()));

    QPointer<QWidget> gone(layer);
    clickField(picker);
    QVERIFY(!picker->isOpen());
    QVERIFY(!picker->isActive());
    QTRY_VERIFY(!gone);
    QTRY_COMPARE(picker->scale(), 1.0);
    QVERIFY(calls.isEmpty());
  }

  // ---- Filtering ---------------------------------------------------------------

  void typingFilters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QStringList diabetes{"Diabetes", "Type 2 DIABETES"};
    QTest::newRow("dia keeps Diabetes, hides Asthma") << "dia" << diabetes;
    QTest::newRow("case ignored") << "DiA" << diabetes;
    QTest::newRow("anywhere in the title") << "tens" << QStringList{"Hypertension"};
    // The text is not trimmed: a leading space matches only inside a title.
    QTest::newRow("space kept") << " dia" << QStringList{"Type 2 DIABETES"};
    QTest::newRow("nothing matches") << "xyz" << QStringList{};
    QTest::newRow("empty shows all")
        << "" << QStringList{"Diabetes", "Asthma", "Type 2 DIABETES", "Hypertension"};
  }
  void typingFilters() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    makePicker();
    clickField(picker);
    QTest::keyClicks(picker->searchInput(), typed);
    QCOMPARE(picker->visibleRowTitles(), shown);
    // Hidden rows take no space: the create row follows the shown rows.
    clickRow(picker, int(shown.size()));
    QCOMPARE(calls, QStringList{"create open=0"});
  }

  void clearingTheSearchShowsEveryRowAgain() {
    makePicker();
    clickField(picker);
    QTest::keyClicks(picker->searchInput(), "asth");
    QCOMPARE(picker->visibleRowTitles(), QStringList{"Asthma"});
    picker->searchInput()->selectAll();
    QTest::keyClick(picker->searchInput(), Qt::Key_Backspace);
    QCOMPARE(picker->visibleRowTitles().size(), 4);
  }

  // The text typed before closing is still there, and still filters, at the
  // next opening; diseases added to the caller's list meanwhile show too.
  void searchAndListAcrossOpenings() {
    makePicker();
    clickField(picker);
    QTest::keyClicks(picker->searchInput(), "as");
    QCOMPARE(picker->visibleRowTitles(), QStringList{"Asthma"});
    clickField(picker);
    QVERIFY(!picker->isOpen());
    items.append(disease(5, "Astigmatism"));
    clickField(picker);
    QCOMPARE(picker->searchInput()->text(), QStringLiteral("as"));
    QCOMPARE(picker->visibleRowTitles(), (QStringList{"Asthma", "Astigmatism"}));
  }

  void emptyListShowsSearchAndCreateOnly() {
    items.clear();
    makePicker();
    clickField(picker);
    QVERIFY(picker->visibleRowTitles().isEmpty());
    QVERIFY(picker->searchInput()->isVisible());
    clickRow(picker, 0);
    QCOMPARE(calls, QStringList{"create open=0"});
    QVERIFY(!picker->isOpen());
  }

  // ---- Clicks -------------------------------------------------------------------

  // onChanged while the panel is still open, then the panel closes.
  void rowClickChoosesThenCloses() {
    makePicker();
    clickField(picker);
    QTest::keyClicks(picker->searchInput(), "dia");
    clickRow(picker, 1);
    QCOMPARE(calls, QStringList{"changed open=1"});
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().id, std::optional<qint64>(3));
    QVERIFY(!picker->isOpen());
    QVERIFY(!picker->isActive());
  }

  // The create row closes first, then calls onCreate.
  void createRowClosesThenCreates() {
    makePicker();
    clickField(picker);
    clickRow(picker, 4);
    QCOMPARE(calls, QStringList{"create open=0"});
    QVERIFY(chosen.isEmpty());
  }

  void clickOutsideCloses() {
    makePicker();
    clickField(picker);
    QWidget* layer = picker->panel()->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!picker->isOpen());
    QVERIFY(calls.isEmpty());
    // A click on the panel's search input does not close it.
    clickField(picker);
    QTest::mouseClick(picker->searchInput(), Qt::LeftButton);
    QVERIFY(picker->isOpen());
  }

  // A long list scrolls inside the 240 high panel; a far row is still
  // reached, and the rows are painted, not one widget each.
  void longListScrolls() {
    items.clear();
    for (int i = 0; i < 10000; ++i)
      items.append(disease(i + 1, QStringLiteral("Disease %1").arg(i)));
    makePicker();
    clickField(picker);
    QVERIFY(picker->panel()->findChildren<QWidget*>().size() < 20);
    QCOMPARE(listOf(picker)->verticalScrollBar()->maximum() > 0, true);
    QTest::keyClicks(picker->searchInput(), "99");
    QCOMPARE(picker->visibleRowTitles().size(), 280);  // every number below 10000 holding "99"
    clickRow(picker, 279);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(*chosen.first().title, QStringLiteral("Disease 9999"));
  }

  // ---- Lifetime -------------------------------------------------------------------

  void panelGoesWithTheControl() {
    makePicker();
    clickField(picker);
    QPointer<QWidget> layer = picker->panel()->parentWidget();
    QPointer<QLineEdit> search = picker->searchInput();
    delete picker.data();
    QTRY_VERIFY(!layer);
    QVERIFY(!search);
  }

  // The window grows while the panel is open: the layer still covers it, the
  // panel stays where it was measured.
  void windowResizeKeepsThePanel() {
    makePicker();
    clickField(picker);
    QWidget* panel = picker->panel();
    const QPoint at = panel->mapTo(window.get(), QPoint(0, 0));
    window->resize(900, 700);
    QTRY_COMPARE(panel->parentWidget()->size(), QSize(900, 700));
    QCOMPARE(panel->mapTo(window.get(), QPoint(0, 0)), at);
    QVERIFY(picker->isOpen());
  }

  // ---- Table header cell ------------------------------------------------------------

  void tableHeaderTapsOncePerClick() {
    int taps = 0;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* cell = new TableHeader(
        "Fields", [&taps] { ++taps; }, &host);
    column->addWidget(cell);
    host.resize(300, 80);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(cell->title(), QStringLiteral("Fields"));
    QTest::mouseClick(cell, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(taps, 2);
    // Pressed on the cell, released off it: no tap.
    QTest::mousePress(cell, Qt::LeftButton, {}, cell->rect().center());
    QVERIFY(cell->inkVisible());
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(taps, 2);
    QTRY_VERIFY(!cell->inkVisible());
    // The right button taps nothing.
    QTest::mouseClick(cell, Qt::RightButton);
    QCOMPARE(taps, 2);
  }

  // The title in Montserrat 20 at 70 % black, centred.
  void tableHeaderDrawsItsTitle() {
    TableHeader cell("Name", [] {});
    cell.resize(200, cell.sizeHint().height());
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int inked = 0;
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) {
          ++inked;
          box |= QRect(x, y, 1, 1);
        }
    QVERIFY(inked > 20);
    QVERIFY(qAbs(box.center().x() - 100) <= 2);
    int darkest = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) darkest = qMax(darkest, qAlpha(image.pixel(x, y)));
    QVERIFY2(qAbs(darkest - 179) <= 3, qPrintable(QString::number(darkest)));
  }
};

QTEST_MAIN(DiseasePickerTest)
#include "test_disease_picker.moc"
