// A plug-in's own worker thread: started on first use, stopped as the
// application ends. Work queued on its context runs there in call order.
#ifndef VEXO_PLUGIN_THREAD_H_
#define VEXO_PLUGIN_THREAD_H_

#include <QObject>
#include <QString>
#include <QThread>

namespace vexo::plugin {

class PluginThread {
 public:
  explicit PluginThread(QString name) : name_(std::move(name)) {}

  // The object that lives in the thread, the parent of what the plug-in
  // keeps there. The first call starts the thread and registers `stopAtExit`
  // (which should call stop()) to run as the application ends.
  QObject* context(void (*stopAtExit)());
  // The context while the thread runs, else null; starts nothing.
  QObject* current() const { return context_; }
  // Quits and joins the thread; deferred deletions still run once its loop
  // has stopped, so the context and everything under it go with it. A call
  // still queued then is answered "not implemented".
  void stop();

 private:
  QString name_;
  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;  // lives in thread_
};

}  // namespace vexo::plugin

#endif  // VEXO_PLUGIN_THREAD_H_
