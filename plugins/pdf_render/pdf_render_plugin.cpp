// PDF rendering: documents opened and pages rendered on demand, at the size
// the caller draws them, by Qt's PDF module or, on Windows, by Poppler (see
// pdf_document.h).
//
// Channel "vexo/pdf_render":
//   open {path, document}   -> {document, pageCount, firstPageSize}
//       document: the id the caller gives the document (a positive number
//       not in use) for the calls below. Those may follow at once, without
//       waiting for this answer: calls are answered in order, so a render
//       sent right after the open runs on the open document.
//       firstPageSize: [width, height] of the first page in points (null
//       without pages). The other pages' sizes come with their renders: a
//       long document opens without its pages being read.
//   render {document, page, width, height, ahead?, paper?}
//                 -> {width, height, bytesPerLine, pageWidth, pageHeight,
//                     textNotDrawn, onPaper, pad, pixels}
//       page is 0-based. With `ahead` true the page is wanted later (one the
//       user may turn to): it is rendered after every render without it
//       sent for the document. The page is fitted into width x height pixels
//       keeping its aspect ratio; the reply gives the image's size, the
//       page's size in points and the pixels: QImage::Format_ARGB32_Premultiplied
//       rows (32-bit pixels in native byte order), bytesPerLine each.
//       textNotDrawn: true when some of the page's text is missing from the
//       render (a font it uses is neither in the file nor on the system).
//       paper: a colour (0xRRGGBB) to lay the page on; the pixels are then
//       opaque (onPaper true), ready to be copied to the screen as they are,
//       and no pass of the app's lays the page on its paper. Raw
//       pixels cost nothing to encode or decode. The pixels are the map's
//       last entry and start on a 16-byte boundary of the reply (`pad` fills
//       up to it), so the app can draw them where they arrive.
//   dropWaiting {document} -> {dropped}
//       drops the document's renders its worker has not begun; each fails
//       with "cancelled". `dropped` tells how many.
//   close {document}  -> null (closing twice is harmless)
//   prepare {}        -> null
//       starts a worker ahead, so that the next open finds one running (the
//       app asks when a PDF may soon be opened). Does nothing when one waits
//       already or kMaxWorkers run.
//   stats {}          -> {documents, renders, workers}
//       how many documents are open, how many pages were rendered since
//       the start and how many worker processes run (the one started ahead
//       included), answered once every call sent before it has been: what
//       diagnostics and tests look at.
//   limits {callMs, memoryBytes, cpuMs?} -> null
//       the time an open or a render may take, the memory a document's
//       worker may use and the processor time a request may take (callMs
//       when not given), for documents opened from now on; ends the worker
//       started ahead.
// Failures answer a code and a message for the user: "invalid-arguments",
// "file-not-found", "not-a-pdf", "password-required", "unsupported-security",
// "open-failed", "unknown-document", "invalid-page", "render-failed",
// "worker-ended", "cancelled".
//
// Each document is opened and rendered by a worker process of its own
// (document_process.h) under a time, a processor-time and a memory limit,
// and tied to the app's life: a file that makes the renderer loop or swell
// costs its own process, which is killed, and the call fails ("open-failed",
// "The PDF could not be shown"; a render "worker-ended", "The PDF renderer
// stopped on this page", and the document is closed with its worker: the
// renders that waited behind it fail "cancelled"). At most kMaxWorkers
// workers run at once: a document opened beyond them ends the worker
// started ahead, or else the worker of an open document, the one used least
// recently among those with no call in hand (among all when each has one).
// That document stays open: its next render opens the file again in a new
// worker first, so its caller sees its pages as before. A render that was
// on its way to the ended worker fails "cancelled" (ask again), and a
// document whose own open had not ended yet is closed. The plug-in's thread only passes bytes
// between the app and the workers, so opening and rendering never hold up the UI thread, and a new
// document never waits behind another. Calls for one document are answered in the order they were
// sent, but for `ahead` renders, which wait for the others. Nothing is rendered but the pages asked
// for.
#include <vexo_plugins/registrants.h>

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "document_process.h"
#include "module_folder.h"
#include "pdf_worker_protocol.h"
#include "plugin_channel.h"
#include "plugin_thread.h"

namespace {

using vexo::pdf::DocumentProcess;
using vexo::plugin::MethodResult;
namespace worker = vexo::pdf::worker;

// How many worker processes run at once, the one started ahead included:
// the document shown, one being replaced and one ahead. Each may take the
// memory limit, so this bounds what PDFs can take of the machine.
constexpr int kMaxWorkers = 3;

// An open document: its file, its worker (none while its worker is ended to
// make room for another's), whether its open has succeeded, and when it was
// last called (for choosing the worker to end when too many run).
struct OpenDocument {
  QString path;
  DocumentProcess* process = nullptr;
  bool opened = false;
  quint64 used = 0;
};

// A stats call waiting for the calls sent before it.
struct WaitingStats {
  quint64 call;
  std::shared_ptr<MethodResult> result;
};

// The rendering thread and what lives on it (everything but `renders` is
// touched there only).
struct RenderThread {
  vexo::plugin::PluginThread worker{
      QStringLiteral("PdfRender")};  // its context parents the workers
  QHash<qint64, OpenDocument> documents;
  DocumentProcess* ahead = nullptr;  // a worker started before it is needed
  std::atomic<qint64> renders{0};
  DocumentProcess::Limits limits;
  quint64 lastCall = 0;
  quint64 useClock = 0;          // ticks for OpenDocument::used
  std::set<quint64> unanswered;  // calls handed to a worker
  std::vector<WaitingStats> waitingStats;
};

RenderThread& renderThread() {
  static RenderThread state;
  return state;
}

// Stops the thread as the application ends; the workers go with its
// context. A call still queued then is answered "not implemented".
void stopRenderThread() {
  RenderThread& state = renderThread();
  state.worker.stop();
  state.documents.clear();
  state.ahead = nullptr;
}

QObject* renderContext() { return renderThread().worker.context(stopRenderThread); }

// Runs `job` on the rendering thread, after the calls before it.
void onRenderThread(std::function<void()> job) {
  QMetaObject::invokeMethod(renderContext(), std::move(job), Qt::QueuedConnection);
}

// The worker program lies beside this library.
QString workerProgram() {
#if defined(Q_OS_WIN)
  static const QString name = QStringLiteral("/" VEXO_PDF_WORKER_NAME ".exe");
#else
  static const QString name = QStringLiteral("/" VEXO_PDF_WORKER_NAME);
#endif
  static const QString program =
      vexo::plugin::moduleFolder(reinterpret_cast<const void*>(&workerProgram)) + name;
  return program;
}

// ---- Workers ----------------------------------------------------------------

// Ends `process` and lets it go.
void endWorker(DocumentProcess* process) {
  process->abandon();
  process->deleteLater();
}

int workerCount() {
  const RenderThread& state = renderThread();
  int count = state.ahead && state.ahead->alive() ? 1 : 0;
  for (const OpenDocument& document : state.documents)
    if (document.process && document.process->alive()) ++count;
  return count;
}

// Forgets document `id` and ends its worker, unless `id` names another
// worker by now.
void drop(qint64 id, DocumentProcess* process) {
  RenderThread& state = renderThread();
  const auto found = state.documents.constFind(id);
  if (found != state.documents.constEnd() && found->process == process) state.documents.remove(id);
  endWorker(process);
}

// Makes room for one more worker: ends the one started ahead, or else the
// worker of the document used least recently among those whose worker has
// nothing in hand (among all when each has something). An opened document
// keeps its place without a worker and opens again when it is next asked
// for a page; one still opening is closed.
void makeRoom() {
  RenderThread& state = renderThread();
  while (workerCount() >= kMaxWorkers) {
    if (state.ahead) {
      endWorker(std::exchange(state.ahead, nullptr));
      continue;
    }
    auto oldest = state.documents.end();
    const auto better = [&oldest, &state](const auto& it) {
      if (oldest == state.documents.end()) return true;
      const bool idle = it->process->idle();
      if (idle != oldest->process->idle()) return idle;
      return it->used < oldest->used;
    };
    for (auto it = state.documents.begin(); it != state.documents.end(); ++it)
      if (it->process && it->process->alive() && better(it)) oldest = it;
    if (oldest == state.documents.end()) return;
    if (!oldest->opened) {
      drop(oldest.key(), oldest->process);
      continue;
    }
    // Forgotten before it ends, so that what it had in hand fails as
    // cancelled, not as a document closed.
    endWorker(std::exchange(oldest->process, nullptr));
  }
}

// A worker for a new document: the one started ahead when it runs under the
// limits of now, else a new one.
DocumentProcess* takeWorker() {
  RenderThread& state = renderThread();
  if (DocumentProcess* ready = std::exchange(state.ahead, nullptr)) {
    if (ready->alive() && ready->limits() == state.limits) return ready;
    endWorker(ready);
  }
  makeRoom();
  return new DocumentProcess(workerProgram(), state.limits, renderContext());
}

void prepare() {
  RenderThread& state = renderThread();
  if (state.ahead && state.ahead->alive() && state.ahead->limits() == state.limits) return;
  if (state.ahead) endWorker(std::exchange(state.ahead, nullptr));
  if (workerCount() >= kMaxWorkers) return;
  state.ahead = new DocumentProcess(workerProgram(), state.limits, renderContext());
}

// ---- Calls that wait for the calls before them ------------------------------

quint64 newCall() { return ++renderThread().lastCall; }

void answerWaitingStats() {
  RenderThread& state = renderThread();
  const quint64 oldest =
      state.unanswered.empty() ? std::numeric_limits<quint64>::max() : *state.unanswered.begin();
  std::vector<WaitingStats> still;
  for (WaitingStats& waiting : state.waitingStats) {
    if (waiting.call >= oldest) {
      still.push_back(std::move(waiting));
      continue;
    }
    QCborMap reply;
    reply.insert(QStringLiteral("documents"),
                 qint64(std::count_if(state.documents.cbegin(), state.documents.cend(),
                                      [](const OpenDocument& d) { return d.opened; })));
    reply.insert(QStringLiteral("renders"), state.renders.load());
    reply.insert(QStringLiteral("workers"), qint64(workerCount()));
    waiting.result->success(reply);
  }
  state.waitingStats.swap(still);
}

void stats(std::shared_ptr<MethodResult> result) {
  renderThread().waitingStats.push_back({newCall(), std::move(result)});
  answerWaitingStats();
}

// ---- Documents ------------------------------------------------------------------

void fail(MethodResult& result, const QByteArray& body) {
  const QCborArray error = QCborValue::fromCbor(body).toArray();
  const QString code = error.at(0).toString();
  result.error(code.isEmpty() ? QStringLiteral("open-failed") : code, error.at(1).toString());
}

const QString& notShown() {
  static const QString text = QStringLiteral("The PDF could not be shown");
  return text;
}

// Hands `request` to the worker of `process` as call `call`; `answer` gets
// its outcome once it is in.
void send(DocumentProcess* process, const QCborMap& request,
          std::function<void(const DocumentProcess::Outcome&)> answer,
          DocumentProcess::Priority priority = DocumentProcess::Priority::now,
          bool droppable = false) {
  RenderThread& state = renderThread();
  const quint64 call = newCall();
  state.unanswered.insert(call);
  process->call(
      request.toCborValue().toCbor(),
      [call, answer = std::move(answer)](const DocumentProcess::Outcome& outcome) {
        answer(outcome);
        renderThread().unanswered.erase(call);
        answerWaitingStats();
      },
      priority, droppable);
}

// Whether document `id` is still served by `process`.
bool servedBy(qint64 id, const DocumentProcess* process) {
  const RenderThread& state = renderThread();
  const auto found = state.documents.constFind(id);
  return found != state.documents.constEnd() && found->process == process;
}

QCborMap openRequest(const QString& path) {
  QCborMap request;
  request.insert(QStringLiteral("method"), QStringLiteral("open"));
  request.insert(QStringLiteral("path"), path);
  return request;
}

void open(const QString& path, qint64 id, std::shared_ptr<MethodResult> result) {
  RenderThread& state = renderThread();
  if (state.documents.contains(id)) {
    result->error(QStringLiteral("invalid-arguments"),
                  QStringLiteral("That document is open already"));
    return;
  }
  const QFileInfo info(path);
  if (!info.exists()) {
    result->error(QStringLiteral("file-not-found"),
                  QStringLiteral("The PDF file could not be found"));
    return;
  }
  if (!info.isFile()) {
    result->error(QStringLiteral("not-a-pdf"),
                  QStringLiteral("The file is not a PDF document or is damaged"));
    return;
  }
  DocumentProcess* process = takeWorker();
  state.documents.insert(id,
                         OpenDocument{info.absoluteFilePath(), process, false, ++state.useClock});
  const QCborMap request = openRequest(info.absoluteFilePath());
  send(process, request, [id, process, result](const DocumentProcess::Outcome& outcome) {
    const QByteArray& reply = outcome.reply;
    if (outcome.answered && !reply.isEmpty() &&
        worker::ReplyKind(reply.at(0)) == worker::ReplyKind::opened) {
      const QCborMap opened = QCborValue::fromCbor(reply.mid(1)).toMap();
      const auto found = renderThread().documents.find(id);
      if (found != renderThread().documents.end() && found->process == process)
        found->opened = true;
      QCborMap answer;
      answer.insert(QStringLiteral("document"), id);
      answer.insert(QStringLiteral("pageCount"), opened.value(QStringLiteral("pageCount")));
      answer.insert(QStringLiteral("firstPageSize"), opened.value(QStringLiteral("firstPageSize")));
      result->success(answer);
      return;
    }
    if (outcome.answered && !reply.isEmpty() &&
        worker::ReplyKind(reply.at(0)) == worker::ReplyKind::error)
      fail(*result, reply.mid(1));
    else
      result->error(QStringLiteral("open-failed"), notShown());
    drop(id, process);
  });
}

// Gives document `id`, opened before and then left without a worker to make
// room for another's, a new worker with the file opened in it anew. The
// calls sent after this one go to that worker after the open; when the open
// fails, the document is closed and they fail with it.
void reopen(qint64 id) {
  RenderThread& state = renderThread();
  DocumentProcess* process = takeWorker();
  // Making room may have closed documents: `id` is looked up again.
  const auto found = state.documents.find(id);
  if (found == state.documents.end()) {
    endWorker(process);
    return;
  }
  found->process = process;
  send(process, openRequest(found->path), [id, process](const DocumentProcess::Outcome& outcome) {
    const QByteArray& reply = outcome.reply;
    if (outcome.answered && !reply.isEmpty() &&
        worker::ReplyKind(reply.at(0)) == worker::ReplyKind::opened)
      return;
    // Its worker ended for room again before the open ended: the next
    // render opens it once more.
    if (!outcome.answered && !servedBy(id, process)) return;
    // The file can no longer be opened (changed, or gone).
    drop(id, process);
  });
}

// ---- The render reply, encoded by hand --------------------------------------
// The pixels are not copied: the reply's head is written in front of them,
// where they lie as the worker sent them.

void appendHead(QByteArray& out, quint8 major, quint64 value) {
  const char type = char(major << 5);
  if (value < 24) {
    out.append(char(type | char(value)));
  } else if (value <= 0xff) {
    out.append(char(type | 24));
    out.append(char(value));
  } else if (value <= 0xffff) {
    out.append(char(type | 25));
    const quint16 be = qToBigEndian(quint16(value));
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  } else if (value <= 0xffffffffULL) {
    out.append(char(type | 26));
    const quint32 be = qToBigEndian(quint32(value));
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  } else {
    out.append(char(type | 27));
    const quint64 be = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  }
}

int headSize(quint64 value) {
  return value < 24 ? 1 : value <= 0xff ? 2 : value <= 0xffff ? 3 : value <= 0xffffffffULL ? 5 : 9;
}

void appendKey(QByteArray& out, QLatin1StringView key) {
  appendHead(out, 3, quint64(key.size()));
  out.append(key.data(), key.size());
}

void appendUnsigned(QByteArray& out, QLatin1StringView key, quint64 value) {
  appendKey(out, key);
  appendHead(out, 0, value);
}

void appendDouble(QByteArray& out, QLatin1StringView key, double value) {
  appendKey(out, key);
  out.append(char(0xfb));
  const quint64 be = qToBigEndian(std::bit_cast<quint64>(value));
  out.append(reinterpret_cast<const char*>(&be), sizeof be);
}

// The reply's head for a page of `size` pixels and `points`: everything up
// to the first pixel, a multiple of 16 bytes long.
QByteArray renderHead(QSize size, QSizeF points, quint32 flags) {
  const qint64 bytesPerLine = qint64(size.width()) * 4;
  const quint64 pixelBytes = quint64(bytesPerLine) * quint64(size.height());
  QByteArray head;
  head.append(char(0x82));  // [0, {...}]
  head.append(char(0x00));
  head.append(char(0xa9));  // a map of nine entries
  appendUnsigned(head, QLatin1StringView("width"), quint64(size.width()));
  appendUnsigned(head, QLatin1StringView("height"), quint64(size.height()));
  appendUnsigned(head, QLatin1StringView("bytesPerLine"), quint64(bytesPerLine));
  appendDouble(head, QLatin1StringView("pageWidth"), points.width());
  appendDouble(head, QLatin1StringView("pageHeight"), points.height());
  appendKey(head, QLatin1StringView("textNotDrawn"));
  head.append(char((flags & worker::textNotDrawn) ? 0xf5 : 0xf4));
  appendKey(head, QLatin1StringView("onPaper"));
  head.append(char((flags & worker::onPaper) ? 0xf5 : 0xf4));
  // The pad's length puts the first pixel on a 16-byte boundary. Between
  // here and the first pixel: the pad's head, its bytes, the key "pixels"
  // and the pixels' head.
  appendKey(head, QLatin1StringView("pad"));
  const qsizetype besidesPad = 1 + 7 + headSize(pixelBytes);
  const int padLength = int((16 - (head.size() + besidesPad) % 16) % 16);
  appendHead(head, 2, quint64(padLength));
  head.append(padLength, '\0');
  appendKey(head, QLatin1StringView("pixels"));
  appendHead(head, 2, pixelBytes);
  return head;
}

void render(qint64 id, int page, QSize box, bool ahead, std::optional<quint32> paper,
            std::shared_ptr<MethodResult> result) {
  RenderThread& state = renderThread();
  const auto found = state.documents.find(id);
  if (found == state.documents.end()) {
    result->error(QStringLiteral("unknown-document"), QStringLiteral("The PDF is not open"));
    return;
  }
  found->used = ++state.useClock;
  if (!found->process) reopen(id);
  const OpenDocument document = state.documents.value(id);
  if (!document.process) {
    result->error(QStringLiteral("unknown-document"), QStringLiteral("The PDF is not open"));
    return;
  }
  QCborMap request;
  request.insert(QStringLiteral("method"), QStringLiteral("render"));
  request.insert(QStringLiteral("page"), page);
  request.insert(QStringLiteral("width"), box.width());
  request.insert(QStringLiteral("height"), box.height());
  if (paper) request.insert(QStringLiteral("paper"), qint64(*paper));
  DocumentProcess* process = document.process;
  send(
      process, request,
      [id, process, box, result](const DocumentProcess::Outcome& outcome) {
        const QByteArray& reply = outcome.reply;
        const auto kind =
            reply.isEmpty() ? worker::ReplyKind::error : worker::ReplyKind(reply.at(0));
        if (outcome.dropped) {
          result->error(QStringLiteral("cancelled"),
                        QStringLiteral("The page is no longer wanted"));
          return;
        }
        if (!outcome.answered) {
          const auto found = renderThread().documents.constFind(id);
          if (found != renderThread().documents.constEnd() && !found->process) {
            // Its worker was ended to make room for another's; the document
            // stays open, and a render asked again opens it anew.
            result->error(QStringLiteral("cancelled"),
                          QStringLiteral("The PDF renderer stopped before this page"));
            return;
          }
          if (!servedBy(id, process)) {
            // Closed, or its worker ended to make room, before this ended.
            result->error(QStringLiteral("unknown-document"),
                          QStringLiteral("The PDF is not open"));
          } else if (outcome.ran) {
            result->error(QStringLiteral("worker-ended"),
                          QStringLiteral("The PDF renderer stopped on this page"));
          } else {
            result->error(QStringLiteral("cancelled"),
                          QStringLiteral("The PDF renderer stopped before this page"));
          }
          drop(id, process);  // the worker is gone, and the document with it
          return;
        }
        if (kind == worker::ReplyKind::error) {
          const QString code = QCborValue::fromCbor(reply.mid(1)).toArray().at(0).toString();
          if (code == QLatin1String("render-failed")) renderThread().renders.fetch_add(1);
          fail(*result, reply.mid(1));
          return;
        }
        worker::PageHead head{};
        const bool shared = kind == worker::ReplyKind::pageShared;
        if ((kind != worker::ReplyKind::page && !shared) ||
            reply.size() < 1 + qsizetype(sizeof head)) {
          result->error(QStringLiteral("render-failed"), notShown());
          return;
        }
        std::memcpy(&head, reply.constData() + 1, sizeof head);
        const qint64 pixelBytes = qint64(head.width) * head.height * 4;
        renderThread().renders.fetch_add(1);
        const qint64 pipedBytes = shared ? 0 : pixelBytes;
        if (head.width < 1 || head.height < 1 || head.width > box.width() ||
            head.height > box.height() || reply.size() != 1 + qsizetype(sizeof head) + pipedBytes ||
            (shared && !outcome.pixels)) {
          result->error(QStringLiteral("render-failed"),
                        QStringLiteral("The page could not be drawn"));
          return;
        }
        const QByteArray encodedHead = renderHead(
            QSize(head.width, head.height), QSizeF(head.pageWidth, head.pageHeight), head.flags);
        const qsizetype pixelsAt = 1 + qsizetype(sizeof head);
        const char* from = shared ? outcome.pixels : outcome.reply.constData() + pixelsAt;
        // The reply is written once, into memory the engine hands to the app
        // as it lies and uses again once the app lets go of the page: the
        // one copy of the pixels out of the worker's reach, into memory that
        // is mapped already.
        if (char* out = result->successBuffer(encodedHead.size() + pixelBytes)) {
          std::memcpy(out, encodedHead.constData(), size_t(encodedHead.size()));
          std::memcpy(out + encodedHead.size(), from, size_t(pixelBytes));
          result->successFromBuffer();
          return;
        }
        // Else the head goes right in front of the pixels (in the shared
        // memory, or over the worker's own head and into the room the reply
        // was read behind), and the messenger copies them out.
        const qint64 room =
            shared ? vexo::pdf::SharedPixels::kPixelsAt : DocumentProcess::kHeadroom + pixelsAt;
        if ((!shared && !outcome.headroom) || encodedHead.size() > room) {
          result->error(QStringLiteral("render-failed"),
                        QStringLiteral("The page could not be drawn"));
          return;
        }
        char* pixels =
            shared ? outcome.pixels : outcome.headroom + DocumentProcess::kHeadroom + pixelsAt;
        char* start = pixels - encodedHead.size();
        std::memcpy(start, encodedHead.constData(), size_t(encodedHead.size()));
        // Copied out by the messenger before the memory is used again.
        result->successEncoded(QByteArray::fromRawData(start, encodedHead.size() + pixelBytes));
      },
      ahead ? DocumentProcess::Priority::ahead : DocumentProcess::Priority::now, true);
}

void dropWaiting(qint64 id, MethodResult& result) {
  const OpenDocument document = renderThread().documents.value(id);
  QCborMap reply;
  reply.insert(QStringLiteral("dropped"), document.process ? document.process->dropWaiting() : 0);
  result.success(reply);
}

void close(qint64 id) {
  RenderThread& state = renderThread();
  const OpenDocument document = state.documents.value(id);
  if (document.process)
    drop(id, document.process);
  else
    state.documents.remove(id);
}

bool validSize(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width <= worker::kMaxRenderSide &&
         height <= worker::kMaxRenderSide && width * height <= worker::kMaxRenderPixels;
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  const QCborMap map = args.toMap();
  const auto invalid = [&result](const QString& message) {
    result->error(QStringLiteral("invalid-arguments"), message);
  };
  if (method == QLatin1String("open")) {
    const QCborValue path = map.value(QStringLiteral("path"));
    const QCborValue id = map.value(QStringLiteral("document"));
    if (!path.isString() || path.toString().isEmpty() || !id.isInteger() || id.toInteger() <= 0)
      return invalid(QStringLiteral("A path and a document id are required"));
    onRenderThread(
        [path = path.toString(), id = id.toInteger(), result] { open(path, id, result); });
  } else if (method == QLatin1String("render")) {
    const QCborValue id = map.value(QStringLiteral("document"));
    const QCborValue page = map.value(QStringLiteral("page"));
    const QCborValue width = map.value(QStringLiteral("width"));
    const QCborValue height = map.value(QStringLiteral("height"));
    const QCborValue ahead = map.value(QStringLiteral("ahead"));
    const QCborValue paper = map.value(QStringLiteral("paper"));
    if (!id.isInteger() || !page.isInteger() || !width.isInteger() || !height.isInteger() ||
        !(ahead.isUndefined() || ahead.isBool()) ||
        !(paper.isUndefined() ||
          (paper.isInteger() && paper.toInteger() >= 0 && paper.toInteger() <= 0xffffff)))
      return invalid(QStringLiteral("A document, a page and a size are required"));
    if (!validSize(width.toInteger(), height.toInteger()))
      return invalid(QStringLiteral("The page cannot be drawn at that size"));
    const qint64 pageIndex = page.toInteger();
    if (pageIndex < 0 || pageIndex > std::numeric_limits<int>::max())
      return result->error(QStringLiteral("invalid-page"),
                           QStringLiteral("The PDF has no such page"));
    onRenderThread([id = id.toInteger(), pageIndex = int(pageIndex),
                    size = QSize(int(width.toInteger()), int(height.toInteger())),
                    ahead = ahead.toBool(),
                    paper = paper.isInteger() ? std::optional<quint32>(quint32(paper.toInteger()))
                                              : std::nullopt,
                    result] { render(id, pageIndex, size, ahead, paper, result); });
  } else if (method == QLatin1String("dropWaiting")) {
    const QCborValue id = map.value(QStringLiteral("document"));
    if (!id.isInteger()) return invalid(QStringLiteral("A document is required"));
    onRenderThread([id = id.toInteger(), result] { dropWaiting(id, *result); });
  } else if (method == QLatin1String("close")) {
    const QCborValue id = map.value(QStringLiteral("document"));
    if (!id.isInteger()) return invalid(QStringLiteral("A document is required"));
    onRenderThread([id = id.toInteger(), result] {
      close(id);
      result->success(QCborValue(QCborValue::Null));
    });
  } else if (method == QLatin1String("prepare")) {
    onRenderThread([result] {
      prepare();
      result->success(QCborValue(QCborValue::Null));
    });
  } else if (method == QLatin1String("stats")) {
    onRenderThread([result] { stats(result); });
  } else if (method == QLatin1String("limits")) {
    const QCborValue callMs = map.value(QStringLiteral("callMs"));
    const QCborValue memory = map.value(QStringLiteral("memoryBytes"));
    const QCborValue cpuMs =
        map.contains(QStringLiteral("cpuMs")) ? map.value(QStringLiteral("cpuMs")) : callMs;
    const auto validMs = [](const QCborValue& ms) {
      return ms.isInteger() && ms.toInteger() > 0 && ms.toInteger() <= 3600000;
    };
    if (!validMs(callMs) || !validMs(cpuMs) || !memory.isInteger() ||
        memory.toInteger() < 64LL * 1024 * 1024)
      return invalid(QStringLiteral("A time limit and a memory limit are required"));
    onRenderThread([limits = DocumentProcess::Limits{int(callMs.toInteger()), memory.toInteger(),
                                                     int(cpuMs.toInteger())},
                    result] {
      RenderThread& state = renderThread();
      state.limits = limits;
      if (state.ahead) endWorker(std::exchange(state.ahead, nullptr));
      result->success(QCborValue(QCborValue::Null));
    });
  } else {
    result->notImplemented();
  }
}

}  // namespace

void PdfRenderPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/pdf_render", &handle);
}
