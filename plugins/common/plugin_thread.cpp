/*
 * Starts a named thread holding a context object on the first context() call; stop() quits and
 * joins it, and the finished signal deletes the context.
 */
#include "plugin_thread.h"

#include <QCoreApplication>
#include <utility>

namespace vexo::plugin {

QObject* PluginThread::context(void (*stopAtExit)()) {
  if (!context_) {
    thread_ = new QThread;
    thread_->setObjectName(name_);
    context_ = new QObject;
    context_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
    qAddPostRoutine(stopAtExit);
  }
  return context_;
}

void PluginThread::stop() {
  // Clearing the fields first makes a second stop a no-op and current() null.
  QThread* thread = std::exchange(thread_, nullptr);
  context_ = nullptr;
  if (!thread) return;
  thread->quit();
  thread->wait();
  delete thread;
}

}  // namespace vexo::plugin
