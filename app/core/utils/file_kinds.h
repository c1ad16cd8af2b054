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

// Whether a file of this name is a document of a kind the app shows itself
// (pictures, PDF, Word and text documents, audio, video, spreadsheets), the
// only kinds ever handed to the system's default application. Trailing dots
// and spaces, which Windows drops from a name, do not count.
bool isOpenableDocument(const QString& fileName);

}  // namespace vexo::file_kinds
