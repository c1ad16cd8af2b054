#pragma once

#include <QtGlobal>

// The widths at which the main view and the home pages change their layout.
// Every function takes the width in logical pixels that the part measures:
// the window for the shell and the sidebar, the page for the grids, the
// header's own width for the home header.
namespace vexo::home_layout {

// The shell: compact below 1280.
constexpr qreal kCompactShellBelow = 1280;
// The sidebar's sizes step at 1320.
constexpr qreal kWideSidebarFrom = 1320;

bool isCompactShell(qreal windowWidth);
// The sidebar's width: 260 expanded; collapsed 76 below 1320, else 88.
int sidebarWidth(bool expanded, qreal windowWidth);
// The sidebar's outer margin: 12 below 1320, else 16.
int sidebarMargin(qreal windowWidth);
// The brand square: 44 below 1320, else 48.
int brandSize(qreal windowWidth);
// Space kept right of the sidebar: top 16; right and bottom 16 compact, else 24.
int shellRightInset(qreal windowWidth);
constexpr int kShellTopInset = 16;
// Between the header and the page area: 16 compact, else 20.
int shellHeaderGap(qreal windowWidth);

// The record grid of the home page: columns and card height by page width.
struct GridConfig {
  int columns = 1;
  int cardHeight = 140;
  bool operator==(const GridConfig&) const = default;
};
GridConfig _gridConfigForWidth(qreal pageWidth);
// The offline grid: the same columns, every card 200 high.
GridConfig offlineGridConfigForWidth(qreal pageWidth);
constexpr int kGridSpacing = 20;
// The home page's side padding: 16 below 900, 20 below 1200, else 24.
int pageSidePadding(qreal pageWidth);
constexpr int kPageVerticalPadding = 24;

// The home header: one row from 950, two rows below.
bool isSingleRowHeader(qreal headerWidth);

}  // namespace vexo::home_layout
