#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

namespace vexo::sync_paths {

// Where the files a mobile device sends land under the destination folder.
// Every path and patient id comes from the device, so each one is checked
// before anything is written; a refusal throws vexo::Exception with
// "Refused path: " and the quoted text.

// The record folder id of a patient folder whose files carry no patient id:
// FNV-1a (32 bits) over the name's UTF-8 bytes, the same in every run and on
// every machine.
quint32 stableFolderId(const QString& folderName);

// The patient id in its text form (a whole number without ".0"); empty when
// it is absent or null.
QString patientIdText(const QJsonValue& patientId);

// Whether one path segment may be written as a file or folder name on every
// platform: not empty, not "." or "..", no "/", "\", ":" or control
// character, no trailing dot or space, not a reserved device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, also with an extension).
bool isSafeSegment(const QString& segment);

// The "/"-separated path of `file` (a tree file with "path" and, optionally,
// "patientId") relative to the destination folder:
//   fewer than two segments, or `preserveRemotePath`: the remote path itself;
//   two segments "a/x":        "x-<id>";
//   more "a/Jane/s/x":         "Jane-<id>/s/x" (segment 0 is dropped).
// Throws when a segment of the result is not safe.
QString relativePath(const QJsonObject& file, bool preserveRemotePath);

// The local path of `file` under `destDir`; throws when the relative path is
// refused, would lead outside `destDir` (links resolved) or would be written
// through a link inside it (see linkOnTheWay).
QString localPath(const QString& destDir, const QJsonObject& file, bool preserveRemotePath);

// The first folder between `destDir` (itself not judged: the user chose it)
// and the file at `localPath` below it that is a link or a junction; empty
// when there is none. A file is never written through one: a link there can
// make two record folders one, and one file would take the place of another.
QString linkOnTheWay(const QString& destDir, const QString& localPath);

// The name of the copy number `n` (from 1) that goes beside the file at
// `localPath` when a download may not replace it: "x (phone copy).jpg",
// "x (phone copy 2).jpg", ...; the mark goes before the last extension, or
// at the end of a name that has none (".notes (phone copy)").
QString besidePath(const QString& localPath, int n);

// What tells two local files apart on this platform: the path with every
// link of the folders that exist resolved, and on Windows and macOS, whose
// file systems ignore case, its case-folded form.
QString localFileKey(const QString& localPath);

// The query value of a download as an HTML form value: UTF-8, every byte but
// A-Z a-z 0-9 "-" "." "_" "~" percent-encoded, a space as "+".
QByteArray formEncode(const QString& value);

}  // namespace vexo::sync_paths
