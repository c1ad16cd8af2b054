#include "cloud_common/http_client.h"

#include <curl/curl.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QUrl>
#include <mutex>

#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_log.h"
#include "cloud_common/worker_pool.h"

namespace vexo::cloud {
namespace {

// Replies are small JSON documents; anything beyond this is refused.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    qCDebug(lcCloud, "[cloud] transport: libcurl %s, zlib %s", info->version, zlibVersion());
  });
}

// One curl handle per worker thread, kept for its connection cache.
struct EasyHandle {
  CURL* handle = nullptr;
  EasyHandle() : handle(curl_easy_init()) {}
  ~EasyHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};

struct Exchange {
  const HttpRequest* request;
  QByteArray reply;
  bool replyTooLarge = false;
  bool canceled = false;
  qint64 lastReported = -1;
};

size_t onReply(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (ex->reply.size() + qint64(n) > kMaxReplyBytes) {
    ex->replyTooLarge = true;
    return 0;  // stops the transfer
  }
  ex->reply.append(data, qsizetype(n));
  return n;
}

size_t onBody(char* buffer, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  return ex->request->source(buffer, size * count);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* ex = static_cast<Exchange*>(user);
  if (shuttingDown() || (ex->request->cancel && ex->request->cancel->load())) {
    ex->canceled = true;
    return 1;  // aborts the transfer
  }
  if (ex->request->onProgress && sent != ex->lastReported) {
    ex->lastReported = sent;
    ex->request->onProgress(qint64(sent));
  }
  return 0;
}

// The path for the log: no query (the API key), nothing after a storage
// object's "/o/" (its name).
QString loggedPath(const QByteArray& url) {
  QString path = QUrl(QString::fromUtf8(url)).path(QUrl::FullyEncoded);
  const int object = path.indexOf(QLatin1String("/o/"));
  if (object >= 0) path = path.left(object + 3) + QStringLiteral("...");
  return path;
}

}  // namespace

void trustOnly(void* easyHandle, const QByteArray& caFile) {
  CURL* curl = easyHandle;
  // The list alone: no built-in bundle, no certificate folder of the system.
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData());
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, 0L);  // no native (operating system) store
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

QByteArray uriComponent(const QString& text) { return QUrl::toPercentEncoding(text, "!~*'()"); }

QByteArray queryComponent(const QString& text) { return QUrl::toPercentEncoding(text); }

HttpResponse performHttp(const HttpRequest& request) {
  initCurlOnce();
  thread_local EasyHandle easy;
  HttpResponse response;
  CURL* curl = easy.handle;
  if (!curl) {
    response.error = QStringLiteral("The HTTP transport could not start.");
    return response;
  }
  curl_easy_reset(curl);  // keeps the connection cache

  Exchange ex{&request, {}, false, false, -1};
  const QByteArray url = request.url;
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Redirects are answers, never followed: a password, token or file goes to
  // the origin it was meant for and nowhere else.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // gzip and deflate through zlib
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  if (request.timeoutSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(request.timeoutSeconds));
  } else if (request.stallSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(request.stallSeconds));
  }
  const QByteArray caFile = CloudApp::caFile().toLocal8Bit();
  if (caFile.isEmpty() && url.left(6).toLower() == "https:") {
    response.error = QStringLiteral("No trusted certificate list: HTTPS is refused.");
    qCInfo(lcCloud, "[cloud] %s %s failed: %s", request.method.constData(),
           qUtf8Printable(loggedPath(url)), qUtf8Printable(response.error));
    return response;
  }
  trustOnly(curl, caFile);
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);

  const bool sendsBody =
      request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }
  if (sendsBody) {
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (request.source) {
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, &onBody);
      curl_easy_setopt(curl, CURLOPT_READDATA, &ex);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
      curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    } else {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (request.method != "POST")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }

  curl_slist* headers = nullptr;
  for (const QByteArray& header : request.headers)
    headers = curl_slist_append(headers, header.constData());
  if (sendsBody) headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  QElapsedTimer timer;
  timer.start();
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  if (code == CURLE_OK) {
    response.outcome = HttpResponse::Outcome::Answered;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(ex.reply);
    qCInfo(lcCloud, "[cloud] %s %s -> %ld (%lld ms)", request.method.constData(),
           qUtf8Printable(loggedPath(url)), response.status, timer.elapsed());
    return response;
  }
  if (ex.canceled || code == CURLE_ABORTED_BY_CALLBACK) {
    response.outcome = HttpResponse::Outcome::Canceled;
    response.error = QStringLiteral("The request was canceled.");
  } else {
    response.outcome = code == CURLE_OPERATION_TIMEDOUT ? HttpResponse::Outcome::TimedOut
                                                        : HttpResponse::Outcome::NetworkError;
    response.error = ex.replyTooLarge ? QStringLiteral("The reply is too large.")
                     : errorText[0]   ? QString::fromUtf8(errorText)
                                      : QString::fromUtf8(curl_easy_strerror(code));
  }
  qCInfo(lcCloud, "[cloud] %s %s failed: %s", request.method.constData(),
         qUtf8Printable(loggedPath(url)), qUtf8Printable(response.error));
  return response;
}

}  // namespace vexo::cloud
