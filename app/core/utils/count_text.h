#pragma once

#include <QString>

// Counts in the screens' texts: the number, a blank and the noun in the
// form English needs ("1 Folder", "0 Folders", "2 Folders").
namespace vexo::count_text {

QString of(qint64 count, const QString& singular, const QString& plural);

// The noun alone, for texts that put the number elsewhere ("9/10 files").
QString noun(qint64 count, const QString& singular, const QString& plural);

}  // namespace vexo::count_text
