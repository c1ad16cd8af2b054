/*
 * Fetches a picture's bytes with redirects followed, and turns every failed or unsuccessful reply
 * into an empty byte array.
 */
#include "services/api/picture_download.h"

#include "services/api/http_request.h"

namespace vexo::picture_download {

QCoro::Task<QByteArray> fetch(QUrl url, QPointer<QObject> owner, int silenceMs, qint64 maxBytes) {
  HttpRequest request;
  request.url = std::move(url);
  request.followRedirects = true;
  request.deadline = HttpDeadline::idle(silenceMs);
  request.maxReplyBytes = maxBytes;
  request.owner = owner;
  try {
    const HttpReply reply = co_await http::send(std::move(request));
    if (reply.isSuccess()) co_return reply.body;
  } catch (const HttpFailure&) {
    // The caller shows the picture as missing.
  }
  // Reached when the reply was not a success or an HttpFailure was caught; the empty array means
  // no picture.
  co_return QByteArray();
}

}  // namespace vexo::picture_download
