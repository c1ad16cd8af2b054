// The palette, the message API, and the source rule that keeps every colour
// in the palette.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"

using namespace vexo;

namespace {

// The source text with comments blanked out; strings stay, since a colour in
// a style sheet or a hexadecimal text is still a colour.
QString withoutComments(const QString& source) {
  QString out = source;
  enum { code, line, block, string, character } state = code;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
    switch (state) {
      case code:
        if (c == u'/' && next == u'/')
          state = line;
        else if (c == u'/' && next == u'*')
          state = block;
        else if (c == u'"')
          state = string;
        else if (c == u'\'')
          state = character;
        if (state == line || state == block) out[i] = u' ';
        break;
      case line:
        if (c == u'\n')
          state = code;
        else
          out[i] = u' ';
        break;
      case block:
        if (c == u'*' && next == u'/') {
          out[i] = out[i + 1] = u' ';
          ++i;
          state = code;
        } else if (c != u'\n') {
          out[i] = u' ';
        }
        break;
      case string:
      case character:
        if (c == u'\\')
          ++i;
        else if (c == (state == string ? u'"' : u'\''))
          state = code;
        break;
    }
  }
  return out;
}

struct Pattern {
  const char* what;
  QRegularExpression expression;
  bool screensOnly;  // named colours are data in the core (an image's backdrop)
};

const QList<Pattern>& patterns() {
  static const QList<Pattern> list = {
      {"hexadecimal colour",
       QRegularExpression(QStringLiteral(
           R"((?<![\w#&])#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{4}|[0-9A-Fa-f]{3})(?![\w]))")),
       false},
      {"QColor from numbers",
       QRegularExpression(QStringLiteral(R"(\bQColor\s*(\w+\s*)?[({]\s*(0[xX][0-9A-Fa-f]+|\d))")),
       false},
      {"QColor::fromRgb from numbers",
       QRegularExpression(
           QStringLiteral(R"(\bfrom(Rgb|Rgba|RgbF|Hsv|HsvF|Hsl|HslF)\s*\(\s*[\d.])")),
       false},
      {"rgb() in a style sheet", QRegularExpression(QStringLiteral(R"((?<![\w.>:])rgba?\s*\()")),
       false},
      {"named Qt colour",
       QRegularExpression(QStringLiteral(
           R"(\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)\b)")),
       true},
  };
  return list;
}

// "line: what: text" for every colour literal in `source`.
QStringList literalsIn(const QString& source, bool screen) {
  QStringList found;
  const QStringList lines = withoutComments(source).split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n)
    for (const Pattern& pattern : patterns())
      if ((screen || !pattern.screensOnly) && pattern.expression.match(lines[n]).hasMatch())
        found << QStringLiteral("%1: %2: %3")
                     .arg(n + 1)
                     .arg(QLatin1String(pattern.what), lines[n].trimmed());
  return found;
}

ui::Navigator* shownNavigator() {
  auto* nav = new ui::Navigator;
  nav->resize(900, 600);
  nav->push(new QWidget);
  nav->show();
  return nav;
}

QList<QWidget*> shownSnackBars(ui::Navigator& nav) {
  QList<QWidget*> shown;
  for (QWidget* w :
       nav.findChildren<QWidget*>(QStringLiteral("SnackBar"), Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown << w;
  return shown;
}

}  // namespace

class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsEveryKindOfLiteral_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<int>("found");
    QTest::newRow("rrggbb in a sheet") << R"(s("color: #0F172A;");)" << false << 1;
    QTest::newRow("rgb and aarrggbb") << R"(s("#abc", "#80FFFFFF");)" << false << 1;
    QTest::newRow("QColor of bytes") << "QColor(0x02, 0x38, 0x3F);" << false << 1;
    QTest::newRow("QColor of ints") << "p.fillPath(s, QColor(255, 255, 255, 26));" << false << 1;
    QTest::newRow("named QColor") << "const QColor kRed(0xDC, 0x26, 0x26);" << false << 1;
    QTest::newRow("braced") << "inline const QColor kX{0xF1, 0xF4, 0xF8};" << false << 1;
    QTest::newRow("fromRgb") << "QColor::fromRgb(12, 13, 14);" << false << 1;
    QTest::newRow("rgba in a sheet")
        << R"(s("background: rgba(255,255,255,0.08);");)" << false << 1;
    QTest::newRow("Qt::white on a screen") << "p.setPen(Qt::white);" << true << 1;
    QTest::newRow("Qt::white in the core") << "image.fill(Qt::white);" << false << 0;
    QTest::newRow("preprocessor") << "#include <QColor>\n#pragma once\n#define X 1" << true << 0;
    QTest::newRow("comment") << "// #02383F, QColor(1, 2, 3)\n/* Qt::white */" << true << 0;
    QTest::newRow("computed colours")
        << "QColor::fromRgbF(a.redF() * t, 0, 0); QColor(c); QColor c = palette::primary;" << true
        << 0;
    QTest::newRow("a hash sign") << "s.indexOf(QLatin1Char('#')); \"#dialogFooter {\"" << true << 0;
    QTest::newRow("a colour's value") << "key.arg(color.rgba()); c->rgb();" << true << 0;
    QTest::newRow("transparent") << "pixmap.fill(Qt::transparent);" << true << 0;
  }
  void scannerFindsEveryKindOfLiteral() {
    QFETCH(QString, source);
    QFETCH(bool, screen);
    QFETCH(int, found);
    const QStringList hits = literalsIn(source, screen);
    QVERIFY2(hits.size() == found, qPrintable(hits.join(u'\n')));
  }

  // Every colour of the app is written down once, in the palette: a screen
  // names it from there, and the core draws nothing.
  void noColourLiteralOutsideThePalette() {
    const QDir app(qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/app"));
    QVERIFY2(app.exists(), qPrintable(app.path()));
    const QStringList allowed = {QStringLiteral("screens/controls/look/palette.cpp")};
    QStringList offences;
    int files = 0;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = app.relativeFilePath(it.next());
      if (allowed.contains(path)) continue;
      QFile file(it.filePath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      const bool screen = path.startsWith(QLatin1String("screens/"));
      for (const QString& hit : literalsIn(QString::fromUtf8(file.readAll()), screen))
        offences << QStringLiteral("app/%1:%2").arg(path, hit);
    }
    QVERIFY(files > 100);
    QVERIFY2(
        offences.isEmpty(),
        qPrintable(QStringLiteral("colour literals outside app/screens/controls/look/palette.cpp "
                                  "(name the colour in the palette):\n") +
                   offences.join(u'\n')));
  }

  // Every glyph has a drawing the SVG renderer takes, both painted and as a
  // button's icon, in each of its strokes.
  void everyIconDrawsSomething_data() {
    QTest::addColumn<int>("icon");
    for (Icon icon : icons::all())
      QTest::newRow(qPrintable(QString::number(int(icon)))) << int(icon);
  }
  void everyIconDrawsSomething() {
    QFETCH(int, icon);
    const auto inked = [](const QImage& image) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
      return count;
    };
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      icons::paint(p, QRectF(0, 0, 24, 24), Icon(icon), palette::richBlack);
    }
    const int painted = inked(image);
    QVERIFY2(painted >= 12 && painted < 24 * 24, qPrintable(QString::number(painted)));
    const QImage fromIcon =
        icons::icon(Icon(icon), palette::richBlack, 24).pixmap(QSize(24, 24)).toImage();
    QVERIFY(inked(fromIcon) >= 12);
    QVERIFY(!icons::svg(Icon(icon), palette::richBlack).isEmpty());
  }

  // An icon from the cache is the one drawn afresh, for each kind of stroke;
  // another colour or size is drawn as itself, and a cache that has been
  // full still answers correctly.
  void cachedIconsMatchFreshOnes_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("size");
    QTest::newRow("drawn straight") << int(Icon::sync) << palette::white << 22;
    QTest::newRow("rendered and scaled") << int(Icon::search) << palette::richBlack << 18;
    QTest::newRow("filled") << int(Icon::moreVert) << palette::slate500 << 20;
    QTest::newRow("thin") << int(Icon::download) << palette::danger << 16;
    QTest::newRow("translucent") << int(Icon::check) << palette::withAlpha(palette::richBlack, 0.3)
                                 << 16;
  }
  void cachedIconsMatchFreshOnes() {
    QFETCH(int, icon);
    QFETCH(QColor, color);
    QFETCH(int, size);
    const auto image = [](const QIcon& made, int side) {
      return made.pixmap(QSize(side, side)).toImage();
    };
    const auto sameAsFresh = [&](const QColor& colour, int side) {
      const QIcon cached = icons::icon(Icon(icon), colour, side);
      const QIcon fresh = icons::renderIcon(Icon(icon), colour, side);
      for (int asked : {side, 16, 48})
        if (image(cached, asked) != image(fresh, asked)) return false;
      return true;
    };
    const QIcon first = icons::icon(Icon(icon), color, size);
    QCOMPARE(icons::icon(Icon(icon), color, size).cacheKey(), first.cacheKey());  // made once
    QVERIFY(sameAsFresh(color, size));
    const QColor other = color == palette::white ? palette::black : palette::white;
    QVERIFY(sameAsFresh(other, size));
    QVERIFY(image(icons::icon(Icon(icon), other, size), size) != image(first, size));
    QVERIFY(sameAsFresh(color, size + 4));

    for (int shade = 0; shade < 600; ++shade)
      icons::icon(Icon::search, QColor::fromRgb(shade % 256, shade / 256, 9), 8);
    QVERIFY(icons::cachedIconCount() < 600);
    QVERIFY(sameAsFresh(color, size));
  }

  void styleSheetsNameTheirColours() {
    QCOMPARE(
        palette::sheet(QStringLiteral("QLabel { color: @slate900; border: 1px solid @gray200; }")),
        QStringLiteral("QLabel { color: #0f172a; border: 1px solid #e5e7eb; }"));
    // An opacity gives the same rgba() text a style sheet would carry.
    QCOMPARE(palette::sheet(QStringLiteral("background: @white/0.08; x: @red600/0.55")),
             QStringLiteral("background: rgba(255, 255, 255, 0.08); x: rgba(220, 38, 38, 0.55)"));
    // An unknown name stays as written (and is reported).
    QTest::ignoreMessage(QtWarningMsg, "palette: no colour named nonesuch");
    QCOMPARE(palette::sheet(QStringLiteral("color: @nonesuch;")),
             QStringLiteral("color: @nonesuch;"));
    QCOMPARE(palette::named(QStringLiteral("primary")), std::nullopt);  // roles are not sheet names
    QCOMPARE(palette::named(QStringLiteral("richBlack")), std::optional<QColor>(palette::primary));
    QCOMPARE(palette::css(palette::withAlpha(palette::black, 0.1)),
             QStringLiteral("rgba(0, 0, 0, 0.10)"));
  }

  void snackBarsReplaceEachOtherAndRunTheirAction() {
    messages::snackBar(nullptr, QStringLiteral("nowhere"));  // no navigator: nothing shown
    std::unique_ptr<ui::Navigator> nav(shownNavigator());
    const int before = messages::snackBarDurationMs();
    messages::snackBarDurationMs() = 60000;
    messages::snackBar(nav.get(), QStringLiteral("3 files queued for upload"));
    int runs = 0;
    messages::snackBar(nav.get(), QStringLiteral("Queued"),
                       {QStringLiteral("View tasks"), [&runs] { ++runs; }});
    messages::snackBarDurationMs() = before;
    QTRY_COMPARE(shownSnackBars(*nav).size(), 1);
    QWidget* bar = shownSnackBars(*nav).first();
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("snackText"))->text(),
             QStringLiteral("Queued"));
    QVERIFY(bar->geometry().bottom() < nav->height());
    bar->findChild<QPushButton*>(QStringLiteral("snackAction"))->click();
    QCOMPARE(runs, 1);
    QTRY_VERIFY(shownSnackBars(*nav).isEmpty());
    // A bar with its own duration closes by itself.
    messages::snackBar(nav.get(), QStringLiteral("File saved"), {}, 50);
    QCOMPARE(shownSnackBars(*nav).size(), 1);
    QTRY_VERIFY(shownSnackBars(*nav).isEmpty());
  }
};

QTEST_MAIN(LookTest)
#include "test_look.moc"
