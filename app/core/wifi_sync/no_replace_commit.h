#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vexo {

class AtomicFile;

// Puts a downloaded file whose end nothing could check in place without
// ever replacing what is there: the finished temporary file of `file`
// (AtomicFile::finishWriting done) is forced to the disk, then given the
// name nameAt(0) in one step that fails when an entry (a file, a link, a
// folder) already has that name; on such a clash the next name nameAt(1),
// nameAt(2), ... that is neither there nor held (DownloadWriter::reserve) is
// tried, each one held while it is tried and after, in `holds`. The folder's
// entry is forced to the disk, and the temporary name goes. Returns the
// file's name, or none with `error` set (the temporary file then goes, and
// nothing is left under any name); when only the folder's entry could not
// be forced to the disk, the name with `error` set.
//
// Each step is AtomicFile::commitNew(): it never replaces an entry.
QString commitWithoutReplacing(AtomicFile& file, const std::function<QString(int n)>& nameAt,
                               int names, std::vector<std::shared_ptr<void>>* holds,
                               QString* error);

}  // namespace vexo
