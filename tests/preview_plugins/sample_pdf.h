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
};
bool writeHostilePdf(const QString& path, HostilePdf kind);

}  // namespace vexo::test
