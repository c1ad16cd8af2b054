#include "controls/home_layout.h"

namespace vexo::home_layout {

bool isCompactShell(qreal windowWidth) { return windowWidth < kCompactShellBelow; }

int sidebarWidth(bool expanded, qreal windowWidth) {
  if (expanded) return 260;
  return windowWidth < kWideSidebarFrom ? 76 : 88;
}

int sidebarMargin(qreal windowWidth) { return windowWidth < kWideSidebarFrom ? 12 : 16; }

int brandSize(qreal windowWidth) { return windowWidth < kWideSidebarFrom ? 44 : 48; }

int shellRightInset(qreal windowWidth) { return isCompactShell(windowWidth) ? 16 : 24; }

int shellHeaderGap(qreal windowWidth) { return isCompactShell(windowWidth) ? 16 : 20; }

GridConfig _gridConfigForWidth(qreal pageWidth) {
  if (pageWidth < 800) return {1, 140};
  if (pageWidth < 1150) return {2, 140};
  if (pageWidth < 1500) return {3, 145};
  return {4, 150};
}

GridConfig offlineGridConfigForWidth(qreal pageWidth) {
  // Only the columns are taken: a page 1000 wide gives 2 columns, each card 200 high.
  return {_gridConfigForWidth(pageWidth).columns, 200};
}

int pageSidePadding(qreal pageWidth) {
  if (pageWidth < 900) return 16;
  if (pageWidth < 1200) return 20;
  return 24;
}

// A header exactly 950 wide still gets one row.
bool isSingleRowHeader(qreal headerWidth) { return headerWidth >= 950; }

}  // namespace vexo::home_layout
