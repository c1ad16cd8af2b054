#pragma once

#include <QString>

namespace vexo::file_kinds {

// The extension of a file name as the browser and the preview read it: the
// part from the last "." to the end, lower-cased, with the dot ("report.PDF"
// gives ".pdf"). A name without a dot, or whose only dot is its first
// character (".env"), has none (empty text).
QString extensionOf(const QString& fileName);

// The same without the dot ("pdf"), empty when there is none.
QString bareExtensionOf(const QString& fileName);

}  // namespace vexo::file_kinds
