#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace vexo::upload_clash {

// What a folder holds under the name a file is uploaded with.
enum class Clash {
  none,       // nothing by that name
  sameBytes,  // a file with the very same bytes: nothing to upload
  different,  // another file: the doctor chooses to replace it or keep both
};

// "lab_report.pdf" numbered `n`: "lab_report (2).pdf"; a name without an
// extension (or a hidden one such as ".env") takes the number at its end.
QString numberedName(const QString& name, int n);
// The first of "name (2).ext", "name (3).ext" ... that `taken` refuses.
QString freeName(const QString& name, const std::function<bool(const QString&)>& taken);

// Whether the two files on this computer hold the same bytes: their sizes
// first, then their contents, read on a worker. A file that cannot be read
// counts as different.
QCoro::Task<bool> sameFiles(QString first, QString second);
// The MD5 digest of a file on this computer in base 64, as cloud storage
// gives it ("md5Hash"), read on a worker; empty when it cannot be read.
QCoro::Task<QString> md5Base64(QString path);

}  // namespace vexo::upload_clash
