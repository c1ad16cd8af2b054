// One open document of the PDF plug-in: a worker process of its own
// (pdf_worker_main.cpp) that opens the file and renders its pages, so that a
// hostile file can stall or exhaust nothing but that process. Each request
// has a time limit and a processor-time limit, and the process an
// address-space limit; a request that passes its time is abandoned with the
// process. The worker ends with the app however the app ends: on Linux the
// kernel kills it when the thread that started it (the plug-in's rendering
// thread) is gone; on Windows it runs in a job object of its own, which the
// app holds and which ends its process when it is closed. Lives on the
// plug-in's rendering thread, which only passes bytes: it never waits for a
// worker.
//
// The worker is handed one request at a time; the others wait here, so that
// work asked ahead (a page the user may turn to) goes after what is needed
// now, and work no longer wanted can be dropped while it waits.
#ifndef VEXO_PDF_DOCUMENT_PROCESS_H_
#define VEXO_PDF_DOCUMENT_PROCESS_H_

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

#include "shared_pixels.h"

class QProcess;
class QTimer;

namespace vexo::pdf {

class DocumentProcess : public QObject {
 public:
  struct Limits {
    int callMs = 20000;                         // per request
    qint64 memoryBytes = 1536LL * 1024 * 1024;  // the worker's address space
    int cpuMs = 20000;                          // processor time per request
    bool operator==(const Limits&) const = default;
  };
  // Free bytes in front of each reply (see Outcome::headroom).
  static constexpr qsizetype kHeadroom = 128;
  // How a request ended: `reply` is the worker's reply frame (its kind byte
  // first) when `answered`; else it was dropped before the worker began it
  // (`dropped`), or the worker was lost (`timedOut` tells why; `ran` that
  // the worker had this request when it was lost). The reply is
  // read straight into memory kept from one reply to the next: it and the
  // kHeadroom writable bytes at `headroom`, right in front of it, are valid
  // only while `done` runs (copy what must outlive it). For a page handed
  // over in shared memory (ReplyKind::pageShared), `pixels` is its first
  // pixel there, SharedPixels::kPixelsAt writable bytes behind the start
  // (null when the memory could not be mapped); valid while `done` runs.
  struct Outcome {
    bool answered = false;
    bool timedOut = false;
    QByteArray reply;
    bool dropped = false;
    char* headroom = nullptr;
    char* pixels = nullptr;
    bool ran = false;
  };
  // When a request runs: `now` in the order sent; `ahead` after every `now`
  // request waiting.
  enum class Priority { now, ahead };
  using Done = std::function<void(const Outcome&)>;

  // Starts the worker `program` under `limits`.
  DocumentProcess(const QString& program, Limits limits, QObject* parent);
  ~DocumentProcess() override;

  // Sends `request` (a CBOR map) after those before it (see Priority);
  // `done` runs once, with its reply, its drop or its loss. A `droppable`
  // request may be dropped by dropWaiting until the worker begins it.
  void call(const QByteArray& request, Done done, Priority priority = Priority::now,
            bool droppable = false);
  // Drops the droppable requests the worker has not begun; each one's
  // `done` runs with `dropped`. Returns how many.
  int dropWaiting();
  // Ends the worker; requests still waiting are lost.
  void abandon();
  // Whether the worker still serves (it has not been lost or abandoned).
  bool alive() const { return !lost_; }
  // Whether the worker has no request in hand or waiting.
  bool idle() const { return !running_ && waiting_.empty(); }
  const Limits& limits() const { return limits_; }

 private:
  struct Request {
    QByteArray bytes;
    Done done;
    Priority priority = Priority::now;
    bool droppable = false;
  };

  void readReplies();
  void lose(bool timedOut);
  // Windows: puts the started worker into a job object of its own with the
  // memory limit, made to end it when the app closes the job or ends.
  bool confine();
  // Windows: lets the next request take limits_.cpuMs of processor time.
  void limitProcessorTime();
  // Hands the next waiting request to the worker when it has none.
  void sendNext();

  Limits limits_;
  QProcess* process_ = nullptr;
  QTimer* timer_ = nullptr;
  QByteArray frame_;         // kHeadroom, then the reply being read
  qint64 frameLength_ = -1;  // its length once its head is in
  qint64 frameFilled_ = 0;   // how much of it is in
  int pixelsFd_ = -1;        // the shared memory file, or -1 (the pipe carries pixels)
  SharedPixels pixels_;
  Done running_;                 // the request the worker has, if any
  std::deque<Request> waiting_;  // the `now` requests first
  bool lost_ = false;
  void* job_ = nullptr;  // Windows: the job object's handle
};

}  // namespace vexo::pdf

#endif  // VEXO_PDF_DOCUMENT_PROCESS_H_
