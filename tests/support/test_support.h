#pragma once

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vexo::test {

// Runs `task` to its end on a nested event loop and returns its value or
// rethrows its failure.
template <class T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> result;
  std::exception_ptr failure;
  bool done = false;
  QEventLoop loop;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      result.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) loop.exec();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

inline void await(QCoro::Task<void>&& task) {
  std::exception_ptr failure;
  bool done = false;
  QEventLoop loop;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) loop.exec();
  if (failure) std::rethrow_exception(failure);
}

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

// Points the preferences and the settings at a fresh temporary folder.
void isolateUserFiles();

}  // namespace vexo::test
