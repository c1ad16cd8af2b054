// The tests' own coroutine runner: values, failures, and a task that does not
// end within its limit.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QTest>

#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

class Trigger : public QObject {
  Q_OBJECT
 signals:
  void fired(int value);
};

QCoro::Task<int> valueAfter(Trigger* trigger) {
  co_return co_await qCoro(trigger, &Trigger::fired);
}

QCoro::Task<int> failing() {
  co_await QCoro::sleepFor(1ms);
  throw std::runtime_error("refused");
}

}  // namespace

class TestAwait : public QObject {
  Q_OBJECT

 private slots:
  void returnsTheValueAndRethrowsTheFailure() {
    Trigger trigger;
    QTimer::singleShot(0, &trigger, [&] { emit trigger.fired(7); });
    QCOMPARE(vexo::test::await(valueAfter(&trigger)), 7);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, vexo::test::await(failing()));
  }

  // A task that never ends fails its test at the limit; when it resumes
  // after that, it writes into state that is still alive (ASan checks).
  void aTaskPastItsLimitFailsAndMayStillEndLater() {
    Trigger trigger;
    QVERIFY_THROWS_EXCEPTION(vexo::test::AwaitTimeout,
                             vexo::test::await(valueAfter(&trigger), 50ms));
    emit trigger.fired(1);
    QCoreApplication::processEvents();
  }
};

QTEST_GUILESS_MAIN(TestAwait)
#include "test_await.moc"
