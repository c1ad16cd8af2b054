// One open document of the PDF plug-in: a worker process of its own
// (pdf_worker_main.cpp) that opens the file and renders its pages, so that a
// hostile file can stall or exhaust nothing but that process. Each request
// has a time limit and the process an address-space limit; a request that
// passes its time is abandoned with the process. Lives on the plug-in's
// rendering thread, which only passes bytes: it never waits for a worker.
#ifndef VEXO_PDF_DOCUMENT_PROCESS_H_
#define VEXO_PDF_DOCUMENT_PROCESS_H_

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

class QProcess;
class QTimer;

namespace vexo::pdf {

class DocumentProcess : public QObject {
 public:
  struct Limits {
    int callMs = 20000;                             // per request
    qint64 memoryBytes = 1536LL * 1024 * 1024;      // the worker's address space
  };
  // How a request ended: `reply` is the worker's reply frame (its kind byte
  // first) when `answered`; else the worker was lost (`timedOut` tells why).
  struct Outcome {
    bool answered = false;
    bool timedOut = false;
    QByteArray reply;
  };
  using Done = std::function<void(const Outcome&)>;

  // Starts the worker `program` under `limits`.
  DocumentProcess(const QString& program, Limits limits, QObject* parent);
  ~DocumentProcess() override;

  // Sends `request` (a CBOR map) after those before it; `done` runs once,
  // with its reply or its loss.
  void call(const QByteArray& request, Done done);
  // Ends the worker; requests still waiting are lost.
  void abandon();

 private:
  void readReplies();
  void lose(bool timedOut);
  void armTimer();

  Limits limits_;
  QProcess* process_ = nullptr;
  QTimer* timer_ = nullptr;
  QByteArray inbox_;
  std::deque<Done> waiting_;
  bool lost_ = false;
};

}  // namespace vexo::pdf

#endif  // VEXO_PDF_DOCUMENT_PROCESS_H_
