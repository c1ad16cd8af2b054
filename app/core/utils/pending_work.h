#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

namespace vexo {

// Work that an open screen holds and that would be lost if the screen went
// away now: edits not saved yet, a recording not stored. Whatever is about
// to take every screen away (closing the window, a logout, a forced logout)
// asks the holders to finish first and waits for them, for a limited time.
//
// A holder says whether it has such work now and how to finish it: save it,
// or ask the user. Finishing gives whether the holder may go (false: keep
// it, e.g. the user chose to stay or the save failed). A holder is forgotten
// when its owner is destroyed.
class PendingWork {
 public:
  enum class Reason { windowClose, logout, forcedLogout };
  using Pending = std::function<bool()>;
  using Finish = std::function<QCoro::Task<bool>(Reason)>;

  static void add(QObject* owner, Pending pending, Finish finish);
  // Whether any holder has work now.
  static bool any();
  // Finishes the work of every holder that has some, one after another in
  // the order they were added, waiting `limit` at most in all. True when
  // each of them finished in time and may go.
  static QCoro::Task<bool> finishAll(Reason reason, std::chrono::milliseconds limit);
};

}  // namespace vexo
