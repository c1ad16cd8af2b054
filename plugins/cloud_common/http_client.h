// The cloud kit's HTTP transport: libcurl (with zlib for compressed replies),
// one blocking exchange per call, made on a worker thread. Each worker keeps
// its own curl handle, so connections to a service are reused.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

namespace vexo::cloud {

struct HttpRequest {
  QByteArray method = "GET";
  QByteArray url;
  QList<QByteArray> headers;  // "Name: value"
  QByteArray body;            // sent as is unless `source` is set
  // A streamed body of exactly `bodySize` bytes: `source` fills up to `size`
  // bytes of `buffer` and returns how many it wrote (0 only at the end).
  std::function<size_t(char* buffer, size_t size)> source;
  qint64 bodySize = 0;
  // Limit of the whole exchange in seconds; 0 for none (long transfers), in
  // which case `stallSeconds` without a byte moving fails it.
  int timeoutSeconds = 30;
  int stallSeconds = 60;
  // Called as the body goes out with the bytes sent so far.
  std::function<void(qint64 sent)> onProgress;
  // Raised from elsewhere to stop the exchange.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  enum class Outcome { Answered, NetworkError, TimedOut, Canceled };
  Outcome outcome = Outcome::NetworkError;
  long status = 0;
  QByteArray body;
  QString error;  // for the failures: what curl said

  bool answered() const { return outcome == Outcome::Answered; }
  bool ok() const { return answered() && status >= 200 && status < 300; }
};

// Performs `request`; blocks until it is answered or fails.
HttpResponse performHttp(const HttpRequest& request);

// Makes a curl easy handle (CURL*) trust the PEM list `caFile` and nothing
// else: neither curl's built-in bundle nor the system's certificate folder or
// store. With an empty `caFile` nothing is trusted. (The curl handle is set
// up for each exchange with this.)
void trustOnly(void* easyHandle, const QByteArray& caFile);

// `text` as one URI component: ASCII letters, digits and - _ . ! ~ * ' ( )
// stay, every other byte of its UTF-8 form becomes "%" and two upper-case
// hexadecimal digits ("/" too).
QByteArray uriComponent(const QString& text);
// `text` as a value in a query or a form body: everything but ASCII letters,
// digits and - _ . ~ is percent-encoded (a space as "%20", which every
// decoder reads alike, unlike "+").
QByteArray queryComponent(const QString& text);

}  // namespace vexo::cloud
