#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace vexo::picture_download {

// The bytes of a picture at a web address, following redirects, with at most
// `silenceMs` of silence and `maxBytes` of reply; none when the picture
// cannot be had (a refusal, a failure, too large, or `owner` gone).
QCoro::Task<QByteArray> fetch(QUrl url, QPointer<QObject> owner, int silenceMs, qint64 maxBytes);

}  // namespace vexo::picture_download
