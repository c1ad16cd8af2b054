#pragma once

#include <QString>

namespace vexo::test {

// Writes a PDF of `pages` A4 pages at `path`, each with a heading naming the
// page, a few lines of text, filled and outlined shapes and a line; with
// `mixedSizes` every second page is an A5 landscape page instead. False when
// the file could not be written.
bool writeSamplePdf(const QString& path, int pages, bool mixedSizes = false);

}  // namespace vexo::test
