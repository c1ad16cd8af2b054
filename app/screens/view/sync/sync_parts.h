#pragma once

#include <QDateTime>
#include <QString>

#include "controls/look/icons.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces both tabs of the sync centre build their column from.
namespace vexo::sync_parts {

// The dark card at the top of a tab: an icon tile, a bold title and one
// paragraph.
QWidget* banner(Icon icon, const QString& title, const QString& description);

// Fills `tab` with its scrolling column on the light background, the banner
// already in it; gives the column (its parent widget is the content).
QVBoxLayout* tabColumn(QWidget* tab, const QString& contentName, QWidget* banner);

// An icon and a bold title above a card.
QWidget* sectionTitle(Icon icon, const QString& title);

// A white card with a light border and rounded corners; its layout is the
// caller's.
QFrame* card(const QString& objectName);

// "Last sync: <time>" after a history icon.
QWidget* lastSyncLine(const QString& time);

// The local time `when` as the last sync line writes it: 2025-03-07 09:05.
QString lastSyncStamp(const QDateTime& when = QDateTime::currentDateTime());

// A small rounded chip: an icon and a text, checkable when `checkable`.
QPushButton* chip(Icon icon, const QString& text, bool monospace, const QString& objectName);

// A flat text button in `color` (the folders card's and connection card's
// small actions).
QPushButton* textButton(const QString& text, const QColor& color, const QString& objectName);

}  // namespace vexo::sync_parts
