#pragma once

#include <QString>

namespace vexo::test {

// Writes a PDF of `pages` A4 pages at `path`, each with a heading naming the
// page, a few lines of text, filled and outlined shapes and a line; with
// `mixedSizes` every second page is an A5 landscape page instead. False when
// the file could not be written.
bool writeSamplePdf(const QString& path, int pages, bool mixedSizes = false);

}  // namespace vexo::test

namespace vexo::test {

// PDF files made to stall or swamp a renderer.
enum class HostilePdf {
  loopingPageTree,  // a page tree whose node is its own grandchild
  deepPageTree,     // 50,000 nested page-tree nodes above the one page
  swellingContent,  // a page whose content stream inflates to 1 GiB
  endlessStrokes,   // a page whose content strokes 6.7 million lines (128 MiB)
};
// With `thenAFinePage` (the last two kinds), a second page follows the
// hostile one: a black square of 400 x 400 points at (100, 300).
bool writeHostilePdf(const QString& path, HostilePdf kind, bool thenAFinePage = false);

// Writes a one-page A4 PDF whose text is set in Helvetica, one of the
// standard PDF fonts, which the file does not carry: the renderer must
// find it on the system (or bring its own).
bool writeStandardFontPdf(const QString& path);

}  // namespace vexo::test
