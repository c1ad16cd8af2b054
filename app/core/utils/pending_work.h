#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

namespace vexo {

// Work that an open screen holds and that would be lost if the screen went
// away now: edits not saved yet, a recording running, voice notes not
// stored. Whatever is about to take every screen away (closing the window,
// the logout, the forced logout) asks the holders here, and only here, and
// waits for them.
//
// A holder says whether it has such work now and how to finish it: save it,
// or ask the user. Finishing gives whether the holder may go (false: keep
// it, e.g. the user chose to stay or the save failed). Each round asks
// afresh: an answer given in one round counts for that round only. A holder
// is forgotten when its owner is destroyed.
class PendingWork {
 public:
  enum class Reason { windowClose, logout, forcedLogout };
  using Pending = std::function<bool()>;
  using Finish = std::function<QCoro::Task<bool>(Reason)>;

  static void add(QObject* owner, Pending pending, Finish finish);
  // Whether any holder has work now.
  static bool any();
  // Asks every holder that has work now to finish it, one after another in
  // the order they were added, and gives true when each of them finished
  // and may go. The work may take `limit` at most in all: the time a holder
  // waits for the user's answer (WaitingForUser) does not count, and at the
  // limit the round ends with false and asks no further holder. One round
  // runs at a time: a round asked for meanwhile starts once the running one
  // has ended.
  static QCoro::Task<bool> finishAll(Reason reason, std::chrono::milliseconds limit);

  // Held by a holder while it waits for the user's answer: the running
  // round's clock stands still meanwhile.
  class WaitingForUser {
   public:
    WaitingForUser();
    ~WaitingForUser();
    WaitingForUser(const WaitingForUser&) = delete;
    WaitingForUser& operator=(const WaitingForUser&) = delete;
  };
};

}  // namespace vexo
