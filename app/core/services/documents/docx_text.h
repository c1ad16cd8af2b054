#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo::docx_text {

// The text of a Word (DOCX) file: the text runs of each paragraph joined,
// paragraphs with text separated by an empty line, trimmed. Never fails:
// a file that is not a Word document reads "Not a valid Word document
// (missing word/document.xml)", any other failure "Failed to parse Word
// document: <why>". An archive whose document part expands past 64 MiB is
// refused, and the XML is read without a DTD or entity expansion.
QString parseDocxText(const QString& path);
// The same on a worker thread.
QCoro::Task<QString> parseDocxTextInBackground(QString path);

// A text file's bytes as UTF-8, malformed sequences replaced; on failure
// "Failed to read text file: <why>". Of a file longer than a text view shows
// (shown_text::kMaxChars bytes) only that much is read, up to its last line
// break, and shown_text's cut notice follows.
QString readTxtText(const QString& path);
QCoro::Task<QString> readTxtTextInBackground(QString path);

}  // namespace vexo::docx_text
