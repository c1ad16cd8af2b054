#pragma once

#include <QFileInfo>
#include <QString>

// Entries of the file system as the app's file module sees them: a link
// (or a junction on Windows) is an entry of its own, never followed.
namespace vexo::file_tree {

bool isLink(const QFileInfo& info);
bool isLink(const QString& path);
// Whether anything is at `path`, a dangling link included.
bool present(const QString& path);

// Removes `path` with everything below it; a link met on the way is removed
// itself, never what it points to. False with `error` set when any entry
// stayed (the rest is removed).
bool removeTree(const QString& path, QString* error = nullptr);

// Forces the file (or on Unix the folder) at `path` to the disk; throws
// when it cannot.
void syncToDisk(const QString& path);

}  // namespace vexo::file_tree
