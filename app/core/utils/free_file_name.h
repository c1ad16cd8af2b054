#pragma once

#include <QString>

namespace vexo::free_file_name {

// A path in `folder` for a file called `name` that names nothing yet (no
// file, folder or link, a dangling link included): `name` itself when it
// is free, else "<stem> (1)<extension>", "<stem> (2)<extension>", ...
//
// The extension is the part from the last "." ("a.pdf": "a" and ".pdf"),
// with ".tar" kept in front of a compressor's extension ("a.tar.gz": "a"
// and ".tar.gz"). A name without a dot, or whose only dot is its first
// character (".env"), has none: "notes (1)", ".env (1)".
QString freePath(const QString& folder, const QString& name);

// The name with " (n)" put before its extension, as above.
QString numberedName(const QString& name, int n);

}  // namespace vexo::free_file_name
