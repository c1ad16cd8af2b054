/*
 * Sends one HTTP request through libcurl, which is loaded on the first request and bound once for
 * the process. performHttp takes the calling thread's own easy handle, resets it, and sets the
 * method, body, time limits and trust list. It then blocks in curl while onReply gathers the
 * reply, onBody streams the body from the caller's source and onProgress reports uploaded bytes
 * and checks for cancellation; all three share one Exchange on the stack. The result is an
 * HttpResponse whose outcome separates an answer (any status) from network failures, time-outs and
 * cancellation, and each exchange is logged with a path stripped of its query and object name.
 */
#include "cloud_common/http_client.h"

#include <curl/curl.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QLibrary>
#include <QUrl>
#include <mutex>
#include <type_traits>

#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_log.h"
#include "cloud_common/worker_pool.h"

namespace vexo::cloud {
namespace {

// Replies are small JSON documents; anything beyond this is refused.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

// libcurl, and the TLS, HTTP/2, IDN, Kerberos and LDAP libraries under it,
// are mapped at the first request rather than when the program starts: the
// start-up's first frame sends none.
struct Curl {
  // True only when every entry below was resolved and curl_global_init succeeded; callers check it
  // directly or through a null easy handle before calling through a pointer.
  bool loaded = false;
  CURLcode (*globalInit)(long) = nullptr;
  curl_version_info_data* (*versionInfo)(CURLversion) = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  void (*easyReset)(CURL*) = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

// Opens libcurl by its name, every symbol bound at once. The Windows package
// ships it beside the program (its build names it libcurl-4.dll, or
// libcurl.dll).
bool openCurl(QLibrary& library) {
#if defined(_WIN32)
  const char* const names[] = {"libcurl-4", "libcurl"};
#else
  const char* const names[] = {"curl"};
#endif
  // Symbols are resolved at load and the library is never unloaded, so the function pointers kept
  // below stay valid after the QLibrary object is gone.
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
  for (const char* name : names) {
    // With major version 4, Qt looks for the versioned file on Unix (libcurl.so.4 for "curl"); on
    // Windows the version is ignored.
    library.setFileNameAndVersion(QString::fromLatin1(name), 4);
    if (library.load()) return true;
  }
  // Neither name loaded; library.errorString() then holds the last attempt's complaint for the
  // caller's warning.
  return false;
}

const Curl& curl() {
  // A function-local static: the first caller on any thread loads and initialises while the others
  // wait, so curl_global_init runs once and before any easy handle exists.
  static const Curl api = [] {
    Curl c;
    // Stays mapped for the process, like a library linked at load time.
    QLibrary library;
    if (!openCurl(library)) {
      qCWarning(lcCloud, "libcurl not loaded: %s", qPrintable(library.errorString()));
      // An unusable table: loaded stays false and every pointer null.
      return c;
    }
    bool all = true;
    // Resolves one symbol into a pointer of the member's own type; a single missing symbol turns
    // all false without stopping the remaining lookups.
    auto bind = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
      all = all && function;
    };
    bind(c.globalInit, "curl_global_init");
    bind(c.versionInfo, "curl_version_info");
    bind(c.easyInit, "curl_easy_init");
    bind(c.easyCleanup, "curl_easy_cleanup");
    bind(c.easyReset, "curl_easy_reset");
    bind(c.easySetopt, "curl_easy_setopt");
    bind(c.easyPerform, "curl_easy_perform");
    bind(c.easyGetinfo, "curl_easy_getinfo");
    bind(c.easyStrerror, "curl_easy_strerror");
    bind(c.slistAppend, "curl_slist_append");
    bind(c.slistFreeAll, "curl_slist_free_all");
    if (!all) {
      qCWarning(lcCloud, "libcurl lacks an entry this transport needs");
      return c;
    }
    // Only a successful global init makes the table usable; after a failure EasyHandle makes no
    // handle and every request fails with the start-up error.
    c.loaded = c.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (c.loaded) {
      const curl_version_info_data* info = c.versionInfo(CURLVERSION_NOW);
      qCDebug(lcCloud, "transport: libcurl %s, zlib %s", info->version, zlibVersion());
    }
    return c;
  }();
  return api;
}

// One curl handle per worker thread, kept for its connection cache.
struct EasyHandle {
  // Null when libcurl is not usable; performHttp answers that case with an error instead of
  // calling curl.
  CURL* handle = nullptr;
  // Created on a thread's first request, since performHttp holds it as thread_local.
  EasyHandle() : handle(curl().loaded ? curl().easyInit() : nullptr) {}
  // Runs at thread exit, closing the handle and its cached connections.
  ~EasyHandle() {
    if (handle) curl().easyCleanup(handle);
  }
};

// State that one exchange shares with the three callbacks as their user pointer; it lives on
// performHttp's stack for the length of the blocking call.
struct Exchange {
  const HttpRequest* request;
  QByteArray reply;
  // Set by onReply so the failure message names the size limit rather than curl's write error.
  bool replyTooLarge = false;
  bool canceled = false;
  // Last upload count passed on, so the same count is not reported twice; -1 lets the first call
  // report even at 0 bytes.
  qint64 lastReported = -1;
};

// Appends each chunk of the reply body; returning less than was given makes curl end the transfer
// with an error.
size_t onReply(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  // Example: with 16 MiB minus 100 bytes gathered, a 200-byte chunk is refused and none of it is
  // kept.
  if (ex->reply.size() + qint64(n) > kMaxReplyBytes) {
    ex->replyTooLarge = true;
    return 0;  // stops the transfer
  }
  ex->reply.append(data, qsizetype(n));
  return n;
}

size_t onBody(char* buffer, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  // The source's return goes straight to curl: 0 ends the body, and CURL_READFUNC_ABORT, as
  // MultipartSource returns, stops the exchange.
  return ex->request->source(buffer, size * count);
}

// curl's transfer-info callback; the last argument is the bytes uploaded so far, and the download
// counts are unused.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* ex = static_cast<Exchange*>(user);
  // Checked on each call, and curl keeps calling while nothing moves, so a shutdown or a raised
  // cancel flag also stops a stalled transfer.
  if (shuttingDown() || (ex->request->cancel && ex->request->cancel->load())) {
    ex->canceled = true;
    return 1;  // aborts the transfer
  }
  // Reports only when the count changed; while the reply downloads, sent stays at the body's size
  // and is not repeated.
  if (ex->request->onProgress && sent != ex->lastReported) {
    ex->lastReported = sent;
    ex->request->onProgress(qint64(sent));
  }
  return 0;
}

// The path for the log: no query (the API key), nothing after a storage
// object's "/o/" (its name).
QString loggedPath(const QByteArray& url) {
  // Example: ".../v0/b/bkt/o/a%2Fb.png?alt=media&token=t" logs as "/v0/b/bkt/o/...", and
  // ".../v1/accounts:lookup?key=k" logs as "/v1/accounts:lookup".
  QString path = QUrl(QString::fromUtf8(url)).path(QUrl::FullyEncoded);
  const int object = path.indexOf(QLatin1String("/o/"));
  if (object >= 0) path = path.left(object + 3) + QStringLiteral("...");
  return path;
}

}  // namespace

void trustOnly(void* easyHandle, const QByteArray& caFile) {
  CURL* handle = easyHandle;
  // Without curl loaded no handle can exist, so nothing is set.
  if (!curl().loaded) return;
  // The list alone: no built-in bundle, no certificate folder of the system.
  curl().easySetopt(handle, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData());
  curl().easySetopt(handle, CURLOPT_CAPATH, nullptr);
  curl().easySetopt(handle, CURLOPT_SSL_OPTIONS, 0L);  // no native (operating system) store
  // Peer verification checks the chain against that list, and level 2 of host verification
  // requires the certificate to match the host name.
  curl().easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

// Example: "a/b c" gives "a%2Fb%20c", while "it's(1)!" stays as it is.
QByteArray uriComponent(const QString& text) { return QUrl::toPercentEncoding(text, "!~*'()"); }

// Example: "a+b=c" gives "a%2Bb%3Dc".
QByteArray queryComponent(const QString& text) { return QUrl::toPercentEncoding(text); }

HttpResponse performHttp(const HttpRequest& request) {
  // One handle per worker thread, reused across calls for its open connections; no other thread
  // touches it, so no lock is taken.
  thread_local EasyHandle easy;
  HttpResponse response;
  CURL* handle = easy.handle;
  if (!handle) {
    response.error = QStringLiteral("The HTTP transport could not start.");
    return response;
  }
  // Clears every option of the previous exchange (callbacks, body, custom method), so nothing
  // carries over between requests.
  curl().easyReset(handle);  // keeps the connection cache

  // The user pointer of all three callbacks; as a local it outlives easyPerform.
  Exchange ex{&request, {}, false, false, -1};
  // Kept for the log lines as well as for curl.
  const QByteArray url = request.url;
  curl().easySetopt(handle, CURLOPT_URL, url.constData());
  // Only HTTP and HTTPS are allowed, so a URL with another scheme fails instead of being fetched.
  curl().easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // No signals for time-outs, as curl needs when used from several threads.
  curl().easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Redirects are answers, never followed: a password, token or file goes to
  // the origin it was meant for and nowhere else.
  curl().easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // gzip and deflate through zlib
  // Connecting alone may take up to 30 seconds, even for uploads with no overall limit.
  curl().easySetopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  // A whole-exchange limit wins; only without one does the stall rule apply. Example:
  // timeoutSeconds 0 and stallSeconds 60 fail an upload once under 1 byte per second moved for 60
  // seconds; both at 0 leave only the connect limit.
  if (request.timeoutSeconds > 0) {
    curl().easySetopt(handle, CURLOPT_TIMEOUT, long(request.timeoutSeconds));
  } else if (request.stallSeconds > 0) {
    curl().easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easySetopt(handle, CURLOPT_LOW_SPEED_TIME, long(request.stallSeconds));
  }
  // Read for each request, so a change to the app's list applies to the next exchange.
  const QByteArray caFile = CloudApp::caFile().toLocal8Bit();
  // Plain HTTP may go ahead without a list; HTTPS without one is refused here, before anything is
  // sent.
  if (caFile.isEmpty() && url.left(6).toLower() == "https:") {
    response.error = QStringLiteral("No trusted certificate list: HTTPS is refused.");
    qCInfo(lcCloud, "%s %s failed: %s", request.method.constData(), qUtf8Printable(loggedPath(url)),
           qUtf8Printable(response.error));
    return response;
  }
  trustOnly(handle, caFile);
  // curl writes its detailed message here; the buffer lives only in this frame, so it is detached
  // from the handle after the exchange.
  char errorText[CURL_ERROR_SIZE] = {0};
  curl().easySetopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl().easySetopt(handle, CURLOPT_WRITEFUNCTION, &onReply);
  curl().easySetopt(handle, CURLOPT_WRITEDATA, &ex);
  // Progress must be on for onProgress to run, and that callback also carries cancellation.
  curl().easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl().easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl().easySetopt(handle, CURLOPT_XFERINFODATA, &ex);

  // Only these three methods carry a body; DELETE and others send none even when request.body is
  // set.
  const bool sendsBody =
      request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (request.method == "GET") {
    curl().easySetopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl().easySetopt(handle, CURLOPT_POST, 1L);
  } else {
    curl().easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }
  if (sendsBody) {
    // PUT and PATCH also take the POST path so that the body and size options below apply, while
    // the custom method names the verb in the request line.
    if (request.method != "POST") curl().easySetopt(handle, CURLOPT_POST, 1L);
    if (request.source) {
      curl().easySetopt(handle, CURLOPT_READFUNCTION, &onBody);
      curl().easySetopt(handle, CURLOPT_READDATA, &ex);
      // The exact size is declared in advance, so the source must yield exactly bodySize bytes.
      curl().easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
      // A 512 KiB upload buffer: each onBody call may be asked for up to that much.
      curl().easySetopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    } else {
      // curl does not copy this buffer; it stays valid because the caller holds the request across
      // this blocking call.
      curl().easySetopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
      curl().easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (request.method != "POST")
      curl().easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
  }

  // curl keeps only the pointer, so the list must outlive easyPerform; it is freed right after.
  curl_slist* headers = nullptr;
  for (const QByteArray& header : request.headers)
    headers = curl().slistAppend(headers, header.constData());
  if (sendsBody) headers = curl().slistAppend(headers, "Expect:");  // no 100-continue round trip
  curl().easySetopt(handle, CURLOPT_HTTPHEADER, headers);

  QElapsedTimer timer;
  timer.start();
  // Blocks here; the callbacks run on this thread during the call.
  const CURLcode code = curl().easyPerform(handle);
  curl().slistFreeAll(headers);
  // errorText is about to go out of scope, while the handle lives on for the next request.
  curl().easySetopt(handle, CURLOPT_ERRORBUFFER, nullptr);

  // Any HTTP status counts as answered; callers tell success apart with ok().
  if (code == CURLE_OK) {
    response.outcome = HttpResponse::Outcome::Answered;
    curl().easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(ex.reply);
    qCInfo(lcCloud, "%s %s -> %ld (%lld ms)", request.method.constData(),
           qUtf8Printable(loggedPath(url)), response.status, timer.elapsed());
    return response;
  }
  // A callback abort covers a cancel and also a source returning CURL_READFUNC_ABORT, so both are
  // reported as canceled; callers whose source can fail check their own flag.
  if (ex.canceled || code == CURLE_ABORTED_BY_CALLBACK) {
    response.outcome = HttpResponse::Outcome::Canceled;
    response.error = QStringLiteral("The request was canceled.");
  } else {
    // Example: an upload ended by the stall rule gets a time-out code and so TimedOut; a refused
    // oversized reply gets a write error, so NetworkError with the size message.
    response.outcome = code == CURLE_OPERATION_TIMEDOUT ? HttpResponse::Outcome::TimedOut
                                                        : HttpResponse::Outcome::NetworkError;
    // Message preference: the size limit, then curl's detailed buffer, then the generic text for
    // the code.
    response.error = ex.replyTooLarge ? QStringLiteral("The reply is too large.")
                     : errorText[0]   ? QString::fromUtf8(errorText)
                                      : QString::fromUtf8(curl().easyStrerror(code));
  }
  qCInfo(lcCloud, "%s %s failed: %s", request.method.constData(), qUtf8Printable(loggedPath(url)),
         qUtf8Printable(response.error));
  return response;
}

}  // namespace vexo::cloud
