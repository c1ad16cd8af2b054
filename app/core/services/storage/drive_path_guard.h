#pragma once

#include <QString>
#include <QStringList>

namespace vexo::drive_path {

// The one guard for names that reach the file system or the cloud from
// outside: record folder ids from the backend, names typed by the user,
// cloud object names written to disk, relative grid and image paths.
//
// A drive path is a relative, "/"-separated path whose segments are neither
// empty, "." nor "..", and hold no "\" and no ":". A drive letter, a UNC path
// or any other absolute path is refused where a drive path is expected.
// Every refusal throws vexo::Exception with "Invalid path: " (or "Invalid
// name: ") and the quoted text.

// A full path by the platform's rules: a drive letter and ":", or a leading
// "\" or "/" (UNC paths included).
bool isAbsolute(const QString& path);

// The segments of a drive path; throws when it is not one.
QStringList segments(const QString& path);
// The path unchanged when it is a drive path; throws otherwise.
QString checked(const QString& path);
// A path that may also be empty (the top of a tree): "" or a drive path.
QString checkedOrEmpty(const QString& path);

// A single file or folder name: a drive path of one segment.
QString checkedName(const QString& name);

// A folder that a recursive delete or move may take away: the doctor id and
// at least one more segment below it. Throws otherwise.
void checkRecursiveTarget(const QString& path, const QString& doctorId);

// The record's name as its folder is named: trimmed, every "/" and "\"
// replaced by "_".
QString cleanRecordName(const QString& name);
// The record folder id: the doctor id, "/" and the cleaned name.
QString recordFolderId(qint64 doctorId, const QString& name);

// Links and entries are judged by device_tree (isLink, present), the one
// place that knows them.
//
// Joins a drive path (or "", the root itself) to `root` and makes sure the
// result stays inside it, links resolved: the deepest part of the path that
// exists must lie inside the root's real path. With `keepFinalLink` a link
// at the last segment is not followed (a delete removes the link itself).
// Throws when the path is not a drive path or leads outside the root.
QString resolveInside(const QString& root, const QString& relative, bool keepFinalLink = false);

// Whether `path` is `root` or lies below it, both as real paths.
bool isInside(const QString& root, const QString& path);

}  // namespace vexo::drive_path
