#pragma once

#include <ui_engine/ui_app.h>

#include <QPointer>
#include <QVariant>
#include <array>
#include <coroutine>
#include <memory>

namespace vexo {

// `co_await RouteEnd(route)` resumes once the route has left the stack, with
// the result it was closed with, or once it has gone with its navigator (a
// navigator that closes does not finish its routes), with none.
class RouteEnd {
 public:
  explicit RouteEnd(ui::Route* route) : route_(route) {}
  bool await_ready() const { return !route_ || route_->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) {
    auto links = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    QVariant* result = &result_;
    const auto resume = [handle, links] {
      QObject::disconnect((*links)[0]);
      QObject::disconnect((*links)[1]);
      handle.resume();
    };
    (*links)[0] = QObject::connect(route_.data(), &ui::Route::finished, route_.data(),
                                   [resume, result](const QVariant& value) {
                                     *result = value;
                                     resume();
                                   });
    (*links)[1] = QObject::connect(route_.data(), &QObject::destroyed, resume);
  }
  QVariant await_resume() const { return result_; }

 private:
  QPointer<ui::Route> route_;
  QVariant result_;
};

}  // namespace vexo
