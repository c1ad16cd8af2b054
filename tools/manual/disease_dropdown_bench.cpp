// The disease picker on a library of 10,000 diseases: the time from a
// keystroke in the panel's search input until the window has drawn what
// changed (the filtered rows, the input), for every keystroke of a few typed
// words and their erasing, over several runs; the filtering alone (the key
// handled, nothing drawn yet); and the time to open the panel. Prints one line
// per run and a JSON summary line. Run by hand (tools/bench_disease_dropdown.py).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "controls/custom_drop_down_with_search.h"

using namespace vexo;

namespace {

QList<Disease> library(int count) {
  const char* kinds[] = {"Acute", "Chronic",   "Type 1",   "Type 2",   "Juvenile", "Hereditary",
                         "Viral", "Bacterial", "Allergic", "Seasonal", "Atypical", "Primary"};
  const char* names[] = {"Diabetes",    "Asthma",    "Bronchitis",     "Hepatitis",    "Arthritis",
                         "Dermatitis",  "Anemia",    "Migraine",       "Hypertension", "Gastritis",
                         "Sinusitis",   "Pneumonia", "Influenza",      "Nephritis",    "Colitis",
                         "Tonsillitis", "Otitis",    "Conjunctivitis", "Eczema",       "Psoriasis"};
  QList<Disease> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    Disease d;
    d.id = i + 1;
    d.title = QStringLiteral("%1 %2 %3")
                  .arg(QLatin1String(kinds[i % 12]), QLatin1String(names[(i / 12) % 20]))
                  .arg(i);
    out.append(d);
  }
  return out;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
  const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
  const QDir fonts(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/asstes/fonts");
  for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
    QFontDatabase::addApplicationFont(fonts.filePath(f));
  QApplication::setFont(QFont(QStringLiteral("Satoshi")));

  const QList<Disease> items = library(count);
  QWidget window;
  window.resize(1280, 720);
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(300, 80, 300, 80);
  column->addWidget(new QLabel(QStringLiteral("Disease"), &window));
  auto* picker = new CustomDropDownWithSearch([&items] { return items; }, std::nullopt,
                                              [](const Disease&) {}, [] {}, &window);
  column->addWidget(picker);
  column->addStretch(1);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 2;

  const QString typed = QStringLiteral("type 2 diabetes 1");
  QList<double> keys;
  QList<double> opens;
  QList<double> filters;
  QJsonArray perRun;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    clock.start();
    picker->toggle();
    QApplication::processEvents();
    opens.append(clock.nsecsElapsed() / 1e6);
    QLineEdit* search = picker->searchInput();
    QList<double> times;
    int shownAtEnd = 0;
    // Type the words one character at a time, then erase them the same way.
    for (int step = 0; step < typed.size() * 2; ++step) {
      clock.restart();
      if (step < typed.size())
        QTest::keyClick(search, typed.at(step).toLatin1());
      else
        QTest::keyClick(search, Qt::Key_Backspace);
      filters.append(clock.nsecsElapsed() / 1e6);
      QApplication::processEvents();  // the window draws what changed
      times.append(clock.nsecsElapsed() / 1e6);
      if (step == typed.size() - 1) shownAtEnd = int(picker->visibleRowTitles().size());
    }
    picker->toggle();
    QApplication::processEvents();
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf(
        "run %d: open %.2f ms, %lld keystrokes, median %.2f ms, worst %.2f ms, "
        "%d rows for \"%s\"\n",
        run + 1, opens.last(), static_cast<long long>(times.size()), median(times), worst,
        shownAtEnd, qPrintable(typed));
    keys.append(times);
    perRun.append(QJsonObject{{"median_ms", median(times)}, {"worst_ms", worst}});
  }
  const double worst = *std::max_element(keys.begin(), keys.end());
  QJsonObject summary{{"diseases", count},
                      {"keystrokes", int(keys.size())},
                      {"key_median_ms", median(keys)},
                      {"key_worst_ms", worst},
                      {"filter_median_ms", median(filters)},
                      {"filter_worst_ms", *std::max_element(filters.begin(), filters.end())},
                      {"open_median_ms", median(opens)},
                      {"open_worst_ms", *std::max_element(opens.begin(), opens.end())},
                      {"runs", perRun}};
  std::printf("%s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
  return 0;
}
