// The palette, the named text styles, the message API, and the source rules
// that keep every colour in the palette, every style sheet colour named one
// way, and every font in the widget kit.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

using namespace vexo;

namespace {

// The source text with comments blanked out; strings stay, since a colour in
// a style sheet or a hexadecimal text is still a colour.
QString withoutComments(const QString& source) {
  // Blanks comment text with spaces rather than removing it, so the result keeps the source's
  // length and every newline, and line numbers split from it match the file.
  QString out = source;
  enum { code, line, block, string, character } state = code;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    // A null QChar past the end, so a trailing '/' or '*' never reads out of range.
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
        // Blanks the opening '/' of a comment; the second character of the opener is blanked on
        // the next pass by the new state.
        if (state == line || state == block) out[i] = u' ';
        break;
      case line:
        // The newline ending a // comment is kept, so the next line's number stays right.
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
        // A backslash skips the escaped character, so \" or \' does not end the literal early.
        if (c == u'\\')
          ++i;
        else if (c == (state == string ? u'"' : u'\''))
          state = code;
        break;
    }
  }
  // Example: `a; // #fff` comes back as `a;` followed by eight spaces, so the colour is never
  // seen.
  return out;
}

// One kind of colour literal to look for, checked one line at a time.
struct Pattern {
  // Label printed in each finding, between the line number and the line's text.
  const char* what;
  QRegularExpression expression;
  // When true, the pattern is tried only on files under screens/, so core code may fill an image
  // with Qt::white.
  bool screensOnly;  // named colours are data in the core (an image's backdrop)
};

const QList<Pattern>& patterns() {
  // Built once on first call and shared by every later scan.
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
  // In the hex pattern, the lookbehind skips `&#` entities and `##`, and the lookahead rejects a
  // longer word. For example, `#define` fails: `def` is followed by `i`. QColor(c) and
  // fromRgbF(a.redF()) pass because a literal digit must follow the parenthesis. The rgb()
  // lookbehind lets color.rgba(), c->rgb() and QColor::rgb through.
  return list;
}

// "line: what: text" for every colour literal in `source`.
QStringList literalsIn(const QString& source, bool screen) {
  // A line matched by several patterns is listed once per pattern, but several colours of one kind
  // on a line count once. `s("#abc", "#80FFFFFF")` gives a single hit.
  QStringList found;
  // Line numbers are n + 1, so they are 1-based and match an editor's.
  const QStringList lines = withoutComments(source).split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n)
    for (const Pattern& pattern : patterns())
      if ((screen || !pattern.screensOnly) && pattern.expression.match(lines[n]).hasMatch())
        found << QStringLiteral("%1: %2: %3")
                     .arg(n + 1)
                     .arg(QLatin1String(pattern.what), lines[n].trimmed());
  return found;
}

// ---- Fonts -------------------------------------------------------------------

// A font made or changed from sizes and weights: only the widget kit does
// that; a screen takes one of its named text styles.
const QList<QRegularExpression>& rawFontCalls() {
  // The patterns, in order: a named QFont built with arguments (an empty `()` right after the name
  // is a function declaration, so `QFont labelFont()` passes); a temporary QFont(...); any font or
  // text-format setter called through . or ->; the face helpers by name; and font properties or
  // the `font:` shorthand inside a style sheet string.
  static const QList<QRegularExpression> list = {
      QRegularExpression(QStringLiteral(R"(\bQFont\s+\w+\s*[({](?!\s*\)))")),
      QRegularExpression(QStringLiteral(R"(\bQFont\s*\()")),
      QRegularExpression(QStringLiteral(
          R"((\.|->)\s*(setPointSizeF?|setPixelSize|setWeight|setBold|setItalic|setUnderline|)"
          R"(setStrikeOut|setFamily|setFamilies|setLetterSpacing|setWordSpacing|setCapitalization|)"
          R"(setStretch|setStyleStrategy|setFontWeight|setFontPointSize|setFontFamily|)"
          R"(setFontFamilies|setFontItalic|setFontUnderline|setFontLetterSpacing)\s*\()")),
      QRegularExpression(QStringLiteral(R"(\b(satoshi|montserrat|appFace|uiFont)\s*\()")),
      QRegularExpression(
          QStringLiteral(R"(\bfont-(size|weight|family|style)\s*:|["{;]\s*font\s*:)")),
  };
  return list;
}

// "line: text" for every raw font call in `source`.
QStringList rawFontCallsIn(const QString& source) {
  QStringList found;
  const QStringList lines = withoutComments(source).split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n)
    for (const QRegularExpression& call : rawFontCalls())
      if (call.match(lines[n]).hasMatch()) {
        // Stops at the first matching pattern, so each line is reported at most once, however many
        // raw calls it holds.
        found << QStringLiteral("%1: %2").arg(n + 1).arg(lines[n].trimmed());
        break;
      }
  return found;
}

// ---- Style sheets ------------------------------------------------------------

// The statements of `code` (comments already blanked), split at semicolons
// outside string literals, each with the line it starts on.
QList<std::pair<int, QString>> statementsOf(const QString& code) {
  // Returns (first line, text) pairs. The text keeps its leading whitespace and excludes the
  // semicolon.
  QList<std::pair<int, QString>> out;
  qsizetype start = 0;
  bool inString = false;
  // Runs one step past the end, where a ';' is supplied so a last statement without a semicolon is
  // still emitted.
  for (qsizetype i = 0; i <= code.size(); ++i) {
    const QChar c = i < code.size() ? code[i] : QChar(u';');
    if (inString) {
      // Only double-quoted strings are tracked; a backslash skips the escaped character so \"
      // stays inside the literal.
      if (c == u'\\')
        ++i;
      else if (c == u'"')
        inString = false;
      continue;
    }
    // A ';' inside a string does not split, so `"color: @1; padding: %1px;"` stays one statement.
    if (c == u'"') {
      inString = true;
    } else if (c == u';') {
      const QString statement = code.mid(start, i - start);
      qsizetype first = start;
      while (first < i && code[first].isSpace()) ++first;
      out.append({int(code.left(first).count(u'\n')) + 1, statement});
      start = i + 1;
    }
  }
  return out;
}

// The string literals of a statement, their quotes removed.
QStringList literalsOf(const QString& statement) {
  // Matches a quoted run of non-quote characters or escaped pairs. Capture 1 is the inside, with
  // escapes left as written.
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  QStringList out;
  for (auto it = literal.globalMatch(statement); it.hasNext();) out << it.next().captured(1);
  return out;
}

// "line: why: statement" for every style sheet colour in `source` that does
// not come from the palette by name ("@slate200") or as a worked-out colour
// handed to palette::sheet ("@1"), and for every name the palette lacks.
QStringList sheetColourFaultsIn(const QString& source) {
  static const QRegularExpression name(QStringLiteral(R"((?<![\w.@])@([A-Za-z][A-Za-z0-9]*))"));
  // Any colour, background or border property, with or without a suffix. A statement counts as a
  // style sheet only if one of its literals has one.
  static const QRegularExpression property(
      QStringLiteral(R"(\b(color|background|border)[-\w]*\s*:)"));
  // A colour property whose value is a `%N` placeholder, or `solid %N`, means the colour is
  // spliced in with arg(). `border: %1 solid @2` is not caught: plain `border` is not in the list
  // and `@2` is no placeholder.
  static const QRegularExpression slot(QStringLiteral(
      R"(\b(color|background|background-color|border-color|gridline-color|selection-color|)"
      R"(selection-background-color|alternate-background-color)\s*:\s*%\d|\bsolid\s+%\d)"));
  // A CSS colour keyword right after a colon or `solid `.
  static const QRegularExpression keyword(QStringLiteral(
      R"((:\s*|\bsolid\s+)(white|black|red|green|blue|gray|grey|yellow|orange|purple|pink|)"
      R"(navy|silver|cyan|magenta|lightgray|darkgray)\b)"));
  // Matched against the whole statement, not its literals, because the call sits outside the
  // quotes.
  static const QRegularExpression byHand(QStringLiteral(R"(\.name\s*\(|\bpalette::css\s*\()"));
  QStringList found;
  // Comments are blanked before splitting, so nothing in a comment is reported.
  for (const auto& [line, statement] : statementsOf(withoutComments(source))) {
    QStringList why;
    bool sheet = false;
    for (const QString& text : literalsOf(statement)) {
      // Sheet status is sticky across the statement's literals, so a property in any of them makes
      // the whole statement count.
      sheet = sheet || property.match(text).hasMatch();
      for (auto it = name.globalMatch(text); it.hasNext();) {
        const QString colour = it.next().captured(1);
        // palette::named answers nothing for an unknown name. `@primary` is reported because roles
        // are not sheet names.
        if (!palette::named(colour)) why << QStringLiteral("no colour named @") + colour;
      }
      if (slot.match(text).hasMatch()) why << QStringLiteral("a colour filled in by arg()");
      if (keyword.match(text).hasMatch()) why << QStringLiteral("a colour keyword");
    }
    // name() or css() only counts when the statement is a style sheet. `.arg(file.name())` into a
    // plain message is not a finding.
    if (sheet && byHand.match(statement).hasMatch())
      why << QStringLiteral("a colour written out by name() or css()");
    // All reasons for one statement share one finding, joined by ", ". The statement is collapsed
    // to single spaces and cut to 160 characters.
    if (!why.isEmpty())
      found << QStringLiteral("%1: %2: %3")
                   .arg(line)
                   .arg(why.join(QStringLiteral(", ")), statement.simplified().left(160));
  }
  return found;
}

// The source files under app/`folder`, relative to app/, but those under
// any of `skipped`.
QStringList appSources(const QString& folder, const QStringList& skipped) {
  // The root comes from VEXO_SOURCE_DIR; paths returned are relative to its app folder.
  const QDir app(qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/app"));
  QStringList out;
  QDirIterator it(app.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = app.relativeFilePath(it.next());
    // `skipped` entries are path prefixes, so `screens/controls/` drops every file beneath that
    // folder.
    if (std::none_of(skipped.begin(), skipped.end(),
                     [&](const QString& s) { return path.startsWith(s); }))
      out << path;
  }
  // Sorted so findings come out in a stable order from run to run.
  out.sort();
  return out;
}

QString appSource(const QString& path) {
  QFile file(qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/app/") + path);
  // A file that cannot be opened reads as empty text, which scans to no findings.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "app/path:line: ..." for every finding of `scan` in the screens' sources
// but those under `skipped`; empty when too few files were found to trust.
QStringList screenFindings(const QString& skipped, QStringList (*scan)(const QString&)) {
  const QStringList files = appSources(QStringLiteral("screens"), {skipped});
  // Fewer than 100 files means the source root is likely wrong. A single finding naming the count
  // makes the test fail instead of passing on nothing.
  if (files.size() < 100) return {QStringLiteral("only %1 source files found").arg(files.size())};
  QStringList found;
  for (const QString& path : files)
    for (const QString& hit : scan(appSource(path)))
      found << QStringLiteral("app/%1:%2").arg(path, hit);
  return found;
}

ui::Navigator* shownNavigator() {
  // The caller owns the navigator; the snack bar test holds it in a unique_ptr.
  auto* nav = new ui::Navigator;
  nav->resize(900, 600);
  // A blank page is pushed so the navigator has something on show before messages are laid over
  // it.
  nav->push(new QWidget);
  nav->show();
  return nav;
}

QList<QWidget*> shownSnackBars(ui::Navigator& nav) {
  QList<QWidget*> shown;
  // Only direct children named SnackBar count, and only the visible ones, so a bar that has been
  // hidden but not yet deleted is not counted.
  for (QWidget* w :
       nav.findChildren<QWidget*>(QStringLiteral("SnackBar"), Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown << w;
  return shown;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows its namesake runs once
// per row.
class LookTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsEveryKindOfLiteral_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<int>("found");
    QTest::newRow("rrggbb in a sheet") << R"(s("color: #0F172A;");)" << false << 1;
    // Two colours on one line give one hit: each pattern reports a line once.
    QTest::newRow("rgb and aarrggbb") << R"(s("#abc", "#80FFFFFF");)" << false << 1;
    QTest::newRow("QColor of bytes") << "QColor(0x02, 0x38, 0x3F);" << false << 1;
    QTest::newRow("QColor of ints") << "p.fillPath(s, QColor(255, 255, 255, 26));" << false << 1;
    // The optional word between QColor and the parenthesis catches a named variable built from
    // numbers.
    QTest::newRow("named QColor") << "const QColor kRed(0xDC, 0x26, 0x26);" << false << 1;
    QTest::newRow("braced") << "inline const QColor kX{0xF1, 0xF4, 0xF8};" << false << 1;
    QTest::newRow("fromRgb") << "QColor::fromRgb(12, 13, 14);" << false << 1;
    QTest::newRow("rgba in a sheet")
        << R"(s("background: rgba(255,255,255,0.08);");)" << false << 1;
    QTest::newRow("Qt::white on a screen") << "p.setPen(Qt::white);" << true << 1;
    // The same call outside a screen is allowed, since named Qt colours are screen-only patterns.
    QTest::newRow("Qt::white in the core") << "image.fill(Qt::white);" << false << 0;
    // `#include` has no hex digit after '#', and `#def` is followed by `i`, so neither looks like
    // a colour.
    QTest::newRow("preprocessor") << "#include <QColor>\n#pragma once\n#define X 1" << true << 0;
    QTest::newRow("comment") << "// #02383F, QColor(1, 2, 3)\n/* Qt::white */" << true << 0;
    QTest::newRow("computed colours")
        << "QColor::fromRgbF(a.redF() * t, 0, 0); QColor(c); QColor c = palette::primary;" << true
        << 0;
    // The '#' in a character literal has no hex digits after it, and `#dia` breaks at `i`.
    QTest::newRow("a hash sign") << "s.indexOf(QLatin1Char('#')); \"#dialogFooter {\"" << true << 0;
    // The lookbehind of the rgb() pattern excludes '.' and '>', so reading a colour's value is not
    // a style sheet rgb().
    QTest::newRow("a colour's value") << "key.arg(color.rgba()); c->rgb();" << true << 0;
    // Qt::transparent is not in the named-colour list.
    QTest::newRow("transparent") << "pixmap.fill(Qt::transparent);" << true << 0;
  }
  void scannerFindsEveryKindOfLiteral() {
    QFETCH(QString, source);
    QFETCH(bool, screen);
    QFETCH(int, found);
    const QStringList hits = literalsIn(source, screen);
    // On failure the message lists every hit, so a wrong count shows which pattern fired.
    QVERIFY2(hits.size() == found, qPrintable(hits.join(u'\n')));
  }

  // Every colour of the app is written down once, in the palette: a screen
  // names it from there, and the core draws nothing.
  void noColourLiteralOutsideThePalette() {
    const QDir app(qEnvironmentVariable("VEXO_SOURCE_DIR") + QStringLiteral("/app"));
    QVERIFY2(app.exists(), qPrintable(app.path()));
    // Only the palette's own source may spell out colours; every other file under app/ is scanned.
    const QStringList allowed = {QStringLiteral("screens/controls/look/palette.cpp")};
    QStringList offences;
    int files = 0;
    QDirIterator it(app.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = app.relativeFilePath(it.next());
      if (allowed.contains(path)) continue;
      QFile file(it.filePath());
      // Unlike appSource, an unreadable file fails the test here rather than counting as clean.
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      // Only files under screens/ are held to the screen-only patterns such as Qt::white.
      const bool screen = path.startsWith(QLatin1String("screens/"));
      for (const QString& hit : literalsIn(QString::fromUtf8(file.readAll()), screen))
        offences << QStringLiteral("app/%1:%2").arg(path, hit);
    }
    // Same floor as screenFindings: guards against passing because the wrong folder was scanned.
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
    // One row per icon, named by its number, so a failure names the glyph.
    for (Icon icon : icons::all())
      QTest::newRow(qPrintable(QString::number(int(icon)))) << int(icon);
  }
  void everyIconDrawsSomething() {
    QFETCH(int, icon);
    // Counts pixels with any coverage at all.
    const auto inked = [](const QImage& image) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
      return count;
    };
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // The image starts as uninitialised memory, so it is cleared before painting.
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      icons::paint(p, QRectF(0, 0, 24, 24), Icon(icon), palette::richBlack);
    }
    const int painted = inked(image);
    // At least 12 inked pixels proves something was drawn. Fewer than all 576 proves the glyph did
    // not flood the whole square.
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
      // Compared at the requested side and at 16 and 48, so scaled pixmaps of the cached icon also
      // match a fresh rendering.
      for (int asked : {side, 16, 48})
        if (image(cached, asked) != image(fresh, asked)) return false;
      return true;
    };
    const QIcon first = icons::icon(Icon(icon), color, size);
    // The same cache key on the second call shows the icon came from the cache rather than being
    // rendered again.
    QCOMPARE(icons::icon(Icon(icon), color, size).cacheKey(), first.cacheKey());  // made once
    QVERIFY(sameAsFresh(color, size));
    // White swaps to black and anything else to white, so the second colour always differs from
    // the first.
    const QColor other = color == palette::white ? palette::black : palette::white;
    QVERIFY(sameAsFresh(other, size));
    // A different colour must give a different image, so the cache key includes the colour and not
    // only the glyph.
    QVERIFY(image(icons::icon(Icon(icon), other, size), size) != image(first, size));
    // A size 4 pixels larger is its own cache entry and must also match a fresh rendering.
    QVERIFY(sameAsFresh(color, size + 4));

    // 600 distinct colours: red is shade % 256 and green is shade / 256 (0, 1 or 2). Shade 300,
    // for example, gives (44, 1, 9).
    for (int shade = 0; shade < 600; ++shade)
      icons::icon(Icon::search, QColor::fromRgb(shade % 256, shade / 256, 9), 8);
    // The cache stays under 600 entries after 600 distinct requests.
    QVERIFY(icons::cachedIconCount() < 600);
    // After the flood, the first icon still matches a fresh one, whether it was kept or evicted
    // and rebuilt.
    QVERIFY(sameAsFresh(color, size));
  }

  void styleSheetsNameTheirColours() {
    // Names become lowercase #rrggbb.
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
    // A role such as primary maps to a named colour (richBlack) that sheets can use.
    QCOMPARE(palette::named(QStringLiteral("richBlack")), std::optional<QColor>(palette::primary));
    // The alpha in css() has two decimals: 0.1 is written 0.10.
    QCOMPARE(palette::css(palette::withAlpha(palette::black, 0.1)),
             QStringLiteral("rgba(0, 0, 0, 0.10)"));
  }

  // A worked-out colour is handed over with the sheet, a translucent one to
  // the last bit of its alpha, and takes an opacity like a named one; a
  // number with no colour behind it stays as written.
  void styleSheetsTakeWorkedOutColours() {
    // `@N` is the Nth colour of the list, counted from 1. A translucent one is written #aarrggbb:
    // 0.2 × 255 gives 51, or 0x33, hence #33000000. `@1/0.5` swaps in the given opacity.
    QCOMPARE(
        palette::sheet(QStringLiteral("color: @1; border: 1px solid @2; x: @1/0.5; y: @red600"),
                       {palette::withAlpha(palette::black, 0.2), palette::slate200}),
        QStringLiteral("color: #33000000; border: 1px solid #e2e8f0;"
                       " x: rgba(0, 0, 0, 0.50); y: #dc2626"));
    // arg() runs before sheet(), so `#%1` becomes the object name `#box` and is not read as a
    // colour or a slot.
    QCOMPARE(
        palette::sheet(QStringLiteral("QFrame#%1 { background: @1; }").arg(QStringLiteral("box")),
                       {palette::white}),
        QStringLiteral("QFrame#box { background: #ffffff; }"));
    // With one colour given, `@2` has nothing behind it: it is reported and left as written.
    QTest::ignoreMessage(QtWarningMsg, "palette: no colour named 2");
    QCOMPARE(palette::sheet(QStringLiteral("a: @1; b: @2;"), {palette::black}),
             QStringLiteral("a: #000000; b: @2;"));
  }

  void sheetScannerFindsEveryOtherWay_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    const auto none = QStringList();
    QTest::newRow("named")
        << R"(w->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));)" << none;
    QTest::newRow("worked out")
        << R"(w->setStyleSheet(palette::sheet(QStringLiteral("color: @1; padding: %1px;").arg(4), {c}));)"
        << none;
    QTest::newRow("unknown name")
        << "w->setStyleSheet(palette::sheet(\n  QStringLiteral(\"color: @slate950;\")));"
        << QStringList{"1: no colour named @slate950"};
    QTest::newRow("role is no name")
        << R"(x(); w->setStyleSheet(palette::sheet(QStringLiteral("background: @primary/0.1;")));)"
        << QStringList{"1: no colour named @primary"};
    QTest::newRow("name() into a slot")
        << "a();\nw->setStyleSheet(QStringLiteral(\"color: %1; x: y;\")\n  .arg(c.name()));"
        << QStringList{"2: a colour filled in by arg(), a colour written out by name() or css()"};
    QTest::newRow("css() into a border")
        << R"(s = QStringLiteral("border: 1px solid %1;").arg(palette::css(c));)"
        << QStringList{"1: a colour filled in by arg(), a colour written out by name() or css()"};
    QTest::newRow("keyword") << R"(w->setStyleSheet(QStringLiteral("#a { background: white; }"));)"
                             << QStringList{"1: a colour keyword"};
    // An address's `@` follows a word character and is no name. No colour property makes it a
    // sheet, so name() is allowed.
    QTest::newRow("not a sheet")
        << R"(m->setText(QStringLiteral("doctor@example.com; Red: %1").arg(file.name()));)" << none;
    QTest::newRow("a sheet's width and radius")
        << R"(palette::sheet(QStringLiteral("border: %1 solid @2; border-radius: %2px;"), {c});)"
        << none;
    QTest::newRow("comment") << "// color: white; @nonesuch\n/* .arg(c.name()) color: %1 */"
                             << none;
  }
  void sheetScannerFindsEveryOtherWay() {
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    QStringList hits = sheetColourFaultsIn(source);
    // Keeps only `line: why`, dropping the statement text so rows need not repeat it.
    for (QString& hit : hits) hit = hit.section(QStringLiteral(": "), 0, 1);
    QCOMPARE(hits, found);
  }

  // Every colour in a style sheet comes from the palette, by a name it knows
  // or handed to palette::sheet: a misspelt name fails here, not on screen.
  void styleSheetsNameColoursOneWay() {
    // The look folder is skipped, since the palette and its helpers write colours out themselves.
    const QStringList offences =
        screenFindings(QStringLiteral("screens/controls/look/"), sheetColourFaultsIn);
    QVERIFY2(offences.isEmpty(),
             qPrintable(QStringLiteral("style sheet colours not named through palette::sheet:\n") +
                        offences.join(u'\n')));
  }

  void fontScannerFindsRawCalls_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("found");
    QTest::newRow("constructed") << R"(QFont font(QStringLiteral("Satoshi"));)" << 1;
    QTest::newRow("temporary") << "label->setFont(QFont(family, 12));" << 1;
    QTest::newRow("sized") << "QFont f = label->font();\nf.setPixelSize(14);" << 1;
    QTest::newRow("weighted by pointer") << "font->setWeight(QFont::Bold);" << 1;
    QTest::newRow("spaced") << "f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);" << 1;
    QTest::newRow("slanted") << "italic.setItalic(true);" << 1;
    // The face helper is caught by name even behind a namespace, since `\b` stops just before
    // `satoshi`.
    QTest::newRow("a face from numbers") << "p.setFont(text_styles::satoshi(14, 600));" << 1;
    QTest::newRow("the plain face") << "p.setFont(appFace(13));" << 1;
    QTest::newRow("rich text") << "format.setFontWeight(QFont::Bold);" << 1;
    QTest::newRow("in a sheet") << R"(s("QPushButton { font-weight: 600; font-size: 14px; }");)"
                                << 1;
    QTest::newRow("shorthand in a sheet") << R"(s("QLabel { font: bold 12px; }");)" << 1;
    // The `()` after `labelFont` is an empty parameter list, so that line is not a construction.
    // `const QFont&` has no space before the name, and QFontMetrics is a longer word, so neither
    // matches.
    QTest::newRow("named styles")
        << "label->setFont(text_styles::buttonLabel());\n"
           "p.setFont(text_styles::plain(text_styles::heading()));\n"
           "const QFont& nameFont();\nQFont labelFont() { return text_styles::kicker(); }\n"
           "QFontMetrics metrics(font());\nfor (const QFont& font : fonts) use(font);"
        << 0;
    QTest::newRow("comment") << "// QFont f; f.setBold(true); font-size: 3px" << 0;
  }
  void fontScannerFindsRawCalls() {
    QFETCH(QString, source);
    QFETCH(int, found);
    const QStringList hits = rawFontCallsIn(source);
    QVERIFY2(hits.size() == found, qPrintable(hits.join(u'\n')));
  }

  // The screens take their fonts from the named text styles; only the widget
  // kit makes a font from a size and a weight.
  void noRawFontCallOutsideTheKit() {
    // Everything under screens/controls/ is exempt, which covers the text styles themselves.
    const QStringList offences =
        screenFindings(QStringLiteral("screens/controls/"), rawFontCallsIn);
    QVERIFY2(offences.isEmpty(),
             qPrintable(QStringLiteral("raw font calls outside app/screens/controls (use a named "
                                       "style of controls/look/text_styles.h):\n") +
                        offences.join(u'\n')));
  }

  // The named styles come out in their face, size, weight and spacing, and
  // the plain face keeps all but the family.
  void namedStylesKeepTheirMeasures_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("weight");
    QTest::addColumn<qreal>("spacing");
    const QString satoshi = QStringLiteral("Satoshi");
    const QString montserrat = QStringLiteral("Montserrat");
    QTest::newRow("button label") << text_styles::buttonLabel() << satoshi << 14 << 600 << 0.0;
    QTest::newRow("kicker") << text_styles::kicker() << satoshi << 11 << 700 << 1.2;
    QTest::newRow("column heading") << text_styles::columnHeading() << satoshi << 12 << 700 << 0.8;
    QTest::newRow("overline") << text_styles::overline() << satoshi << 12 << 700 << 1.5;
    QTest::newRow("sign-in title")
        << text_styles::account::title() << montserrat << 32 << 700 << 0.0;
    QTest::newRow("compact sign-in title")
        << text_styles::account::title(true) << montserrat << 26 << 700 << 0.0;
    // plain() keeps the 13 px size and weight 600 but takes the application's default family.
    QTest::newRow("plain") << text_styles::plain(text_styles::smallButtonLabel())
                           << QApplication::font().family() << 13 << 600 << 0.0;
    // monospaced() takes the address field's family, whatever it is, rather than a family written
    // here.
    QTest::newRow("monospaced chip") << text_styles::monospaced(text_styles::smallLabel())
                                     << text_styles::addressField().family() << 13 << 500 << 0.0;
  }
  void namedStylesKeepTheirMeasures() {
    QFETCH(QFont, font);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(int, weight);
    QFETCH(qreal, spacing);
    QCOMPARE(font.family(), family);
    // pixelSize() is -1 for a font sized in points, so this also checks that each style is sized
    // in pixels.
    QCOMPARE(font.pixelSize(), pixels);
    // Weight is compared as a number on the 100 to 900 scale: 600 is semibold, 700 bold.
    QCOMPARE(int(font.weight()), weight);
    // The spacing is kept in 64ths of a pixel.
    QVERIFY2(qAbs(font.letterSpacing() - spacing) < 1.0 / 32,
             qPrintable(QString::number(font.letterSpacing())));
  }

  void snackBarsReplaceEachOtherAndRunTheirAction() {
    messages::snackBar(nullptr, QStringLiteral("nowhere"));  // no navigator: nothing shown
    std::unique_ptr<ui::Navigator> nav(shownNavigator());
    // The duration is a shared setting, so it is saved first and set long enough that the first
    // two bars cannot time out.
    const int before = messages::snackBarDurationMs();
    messages::snackBarDurationMs() = 60000;
    messages::snackBar(nav.get(), QStringLiteral("3 files queued for upload"));
    int runs = 0;
    messages::snackBar(nav.get(), QStringLiteral("Queued"),
                       {QStringLiteral("View tasks"), [&runs] { ++runs; }});
    // Restored before any assertion, so a failing check cannot leave the long duration in place
    // for later tests.
    messages::snackBarDurationMs() = before;
    // The second bar replaces the first, leaving one shown. QTRY_COMPARE waits while events run,
    // in case the swap is not immediate.
    QTRY_COMPARE(shownSnackBars(*nav).size(), 1);
    QWidget* bar = shownSnackBars(*nav).first();
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("snackText"))->text(),
             QStringLiteral("Queued"));
    // The bar sits inside the navigator, above its bottom edge.
    QVERIFY(bar->geometry().bottom() < nav->height());
    bar->findChild<QPushButton*>(QStringLiteral("snackAction"))->click();
    QCOMPARE(runs, 1);
    // Clicking the action ran it once and then dismissed the bar.
    QTRY_VERIFY(shownSnackBars(*nav).isEmpty());
    // A bar with its own duration closes by itself.
    messages::snackBar(nav.get(), QStringLiteral("File saved"), {}, 50);
    QCOMPARE(shownSnackBars(*nav).size(), 1);
    QTRY_VERIFY(shownSnackBars(*nav).isEmpty());
  }
};

// Generates main(), which creates the application object and runs every private slot of LookTest.
QTEST_MAIN(LookTest)
#include "test_look.moc"
