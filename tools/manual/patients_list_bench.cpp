// The patients list (page 2) on a doctor with many records in the backend
// stand-in, beside the home grid in the same run: for each page, the time
// from the list reply's arrival to the grid's first drawn frame (sorting and
// building the grid included), alternating runs; then one search keystroke
// on page 2 at a time (the filter and drawing the window), repeated.
//
//   patients_list_bench [records] [runs] [keystrokes]   (default 5000, 5, 60)
//
// Prints one line per measure and a last line of JSON for the script
// (tools/bench_patients_list.py).
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls/card_grid_view.h"
#include "home_fixture.h"
#include "view/home/home/desktop_home.h"
#include "view/patients/desktop_patients_list.h"
#include "view/patients/patients_search_bar.h"

using namespace vexo;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0.0;
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Opens a page and measures from its list reply to the first frame of its
// grid with cards in it. The page stays on the navigator.
template <class Page>
double firstFrame(ui::Navigator& nav, Page* page) {
  QElapsedTimer clock;
  bool armed = false;
  double ms = -1;
  const QMetaObject::Connection reply =
      QObject::connect(page, &Page::recordsReplyArrived, page, [&] {
        armed = true;
        clock.start();
      });
  const QMetaObject::Connection frame =
      QObject::connect(page->grid(), &CardGridView::painted, page, [&](int cards) {
        if (armed && cards > 0 && ms < 0) ms = double(clock.nsecsElapsed()) / 1e6;
      });
  nav.push(page);
  while (ms < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QObject::disconnect(reply);
  QObject::disconnect(frame);
  return ms;
}

void closeTop(ui::Navigator& nav) {
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int keystrokes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
  test::setUpHomeTests();
  test::HomeEnv env;
  const qint64 disease = env.backend.addDisease(env.doctorId, QStringLiteral("Asthma"));
  static const char* kinds[] = {"doctor", "personalPhotos", "research", "excel"};
  for (int i = 0; i < records; ++i) {
    QJsonObject fields{{"phone_of_patient", QStringLiteral("0%1").arg(100000 + i * 7)},
                       {"age", 1 + i % 90},
                       {"sex", i % 2 ? "Male" : "Female"},
                       {"date_of_registration", QStringLiteral("%1/3/2024").arg(1 + i % 28)}};
    if (i % 3 == 0) fields.insert(QStringLiteral("disease"), disease);
    env.addRecord(QStringLiteral("Patient %1 %2").arg(QChar(u'A' + i % 26)).arg(i),
                  QString::fromLatin1(kinds[i % 4]), fields);
  }
  std::printf("%d records, %d runs each, %d keystrokes\n", records, runs, keystrokes);

  ui::Navigator nav;
  nav.resize(1280, 720);
  nav.push(new QWidget);
  nav.show();

  std::vector<double> listMs, homeMs;
  for (int run = 0; run < runs; ++run) {
    listMs.push_back(firstFrame(nav, new DesktopPatientsList));
    closeTop(nav);
    homeMs.push_back(firstFrame(nav, new DesktopHome));
    closeTop(nav);
    std::printf("run %d: page 2 %8.1f ms; home %8.1f ms\n", run + 1, listMs.back(), homeMs.back());
    std::fflush(stdout);
  }
  const double list = median(listMs);
  const double home = median(homeMs);
  std::printf("reply to first frame: page 2 %.1f ms, home %.1f ms, ratio %.2f (goal <= 1.20)\n",
              list, home, list / home);

  // Keystrokes: the field takes "patient 1" a key at a time, then loses it a
  // key at a time, again and again; each key is timed through the filter
  // and a repaint of the window.
  auto* page = new DesktopPatientsList;
  firstFrame(nav, page);
  QLineEdit* field = page->searchBar()->lineEdit();
  field->setFocus();
  const QString word = QStringLiteral("patient 1");
  std::vector<double> keys;
  QElapsedTimer clock;
  int typed = 0;
  bool adding = true;
  for (int i = 0; i < keystrokes; ++i) {
    clock.start();
    if (adding)
      QTest::keyClick(field, word[typed].toLatin1());
    else
      QTest::keyClick(field, Qt::Key_Backspace);
    nav.repaint();
    keys.push_back(double(clock.nsecsElapsed()) / 1e6);
    typed += adding ? 1 : -1;
    if (typed == word.size()) adding = false;
    if (typed == 0) adding = true;
  }
  const double worst = *std::max_element(keys.begin(), keys.end());
  std::printf(
      "search keystrokes over %d records: %zu keys, median %.2f ms, p95 %.2f ms, worst %.2f ms "
      "(goal: every key < 16 ms)\n",
      records, keys.size(), median(keys), percentile(keys, 0.95), worst);
  std::printf(
      "{\"records\": %d, \"list_ms\": %.1f, \"home_ms\": %.1f, \"ratio\": %.3f, \"keys\": %zu, "
      "\"key_median_ms\": %.2f, \"key_p95_ms\": %.2f, \"key_worst_ms\": %.2f}\n",
      records, list, home, list / home, keys.size(), median(keys), percentile(keys, 0.95), worst);
  closeTop(nav);
  return 0;
}
