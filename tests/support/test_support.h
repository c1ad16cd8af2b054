#pragma once

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vexo::test {

// How long `await` lets a task run before the test fails.
inline constexpr std::chrono::milliseconds kAwaitLimit{120000};

// Thrown by `await` when the task has not ended within its limit.
class AwaitTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

template <class T>
struct AwaitState {
  std::optional<T> result;
  std::exception_ptr failure;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <>
struct AwaitState<void> {
  std::exception_ptr failure;
  bool done = false;
  QEventLoop* loop = nullptr;
};

// Runs `task` into `state`. The state is shared, so a task that ends after
// its `await` gave up writes into memory that is still alive.
template <class T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      state->result.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->failure = std::current_exception();
  }
  state->done = true;
  if (state->loop) state->loop->quit();
}

template <class T>
std::shared_ptr<AwaitState<T>> awaitState(QCoro::Task<T>&& task, std::chrono::milliseconds limit) {
  auto state = std::make_shared<AwaitState<T>>();
  auto running = std::make_shared<QCoro::Task<void>>(runInto<T>(std::move(task), state));
  if (!state->done) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    state->loop = &loop;
    loop.exec();
    state->loop = nullptr;
  }
  if (!state->done) {
    // The task is still suspended: keep its frame alive (it may resume
    // later) and fail the test now instead of stalling the suite.
    static std::vector<std::shared_ptr<QCoro::Task<void>>> abandoned;
    abandoned.push_back(std::move(running));
    throw AwaitTimeout("test::await: the task did not end within " + std::to_string(limit.count()) +
                       " ms");
  }
  if (state->failure) std::rethrow_exception(state->failure);
  return state;
}

}  // namespace detail

// Runs `task` to its end on a nested event loop and returns its value or
// rethrows its failure; throws AwaitTimeout when it has not ended within
// `limit`.
template <class T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = kAwaitLimit) {
  return std::move(*detail::awaitState<T>(std::move(task), limit)->result);
}

inline void await(QCoro::Task<void>&& task, std::chrono::milliseconds limit = kAwaitLimit) {
  detail::awaitState<void>(std::move(task), limit);
}

// The failure `task` ends with, as the exception's toString() has it, or
// its message alone; empty when the task succeeds.
QString failureText(QCoro::Task<void>&& task);
QString failureMessage(QCoro::Task<void>&& task);

// A file of the source tree, by its path from the tree's root.
QString sourceFile(const QString& relative);

// Collects the developer log while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  bool contains(const QString& text) const;
  int indexOf(const QString& line) const;

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
};

// An in-memory secret store that answers the app on "vexo/secret_store".
class FakeSecretStore {
 public:
  FakeSecretStore();
  ~FakeSecretStore();
  std::map<QString, QString> values;
  bool failReads = false;
  bool failWrites = false;
};

// Answers "vexo/<channel>" calls with `handler` (method, args) -> result;
// throwing vexo::Exception makes an error reply.
void fakeChannel(const QString& channel,
                 std::function<QCborValue(const QString& method, const QCborValue& args)> handler);
void removeFakeChannel(const QString& channel);

// Runs the openssl command in `workDir` (certificates for TLS stand-ins);
// false, with its errors as a warning, when it fails.
bool openssl(const QString& workDir, const QStringList& args);

// Points the preferences and the settings at a fresh temporary folder.
void isolateUserFiles();

// Whether this process has a library mapped whose file name begins with
// `prefix` (e.g. "libavcodec.so"), read from /proc/self/maps.
bool isMapped(const QString& prefix);

}  // namespace vexo::test
