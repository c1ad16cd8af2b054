// The process's messenger: named channels between the app and the plug-ins.
#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine_internal.h"
#include "ui_engine/ui_app.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; newer than the C library's headers
#endif
#endif

struct UiMessengerResponseHandle_ {
  ui::BinaryMessenger::Reply reply;
  std::atomic<bool> used{false};
  QByteArray buffer;  // from UiMessengerResponseBuffer, if asked for
};

namespace ui::internal {
namespace {

struct PlatformHandler {
  UiMessageCallback callback = nullptr;
  void* userData = nullptr;
};

struct MessengerState {
  std::recursive_mutex mutex;
  QHash<QString, PlatformHandler> platform;
  QHash<QString, BinaryMessenger::Handler> app;
  QHash<QString, BinaryMessenger::Handler> mocks;
  std::atomic<int> refs{1};
  std::atomic<bool> available{true};
};

MessengerState& state() {
  static MessengerState* s = new MessengerState;  // lives for the process
  return *s;
}

// The memory of large responses, kept to be used again once the app has let
// go of them: a fresh buffer of a few MiB is memory the kernel maps in page
// by page on its first writes, and takes back when it is freed, again for
// every response. A buffer is free when this pool holds its only reference
// (the reply and every copy the app kept of it are gone).
class ResponseBuffers {
 public:
  // Smaller responses are copied as they come: that costs next to nothing.
  static constexpr qsizetype kPooledFrom = 256 * 1024;
  // At most this many buffers are kept, in use or free; past them a
  // response gets a buffer of its own, as if there were no pool.
  static constexpr size_t kMaxBuffers = 24;
  // Free buffers beyond this many bytes are let go.
  static constexpr qsizetype kMaxFreeBytes = 24LL * 1024 * 1024;

  QByteArray take(qsizetype size) {
    if (size < kPooledFrom) return QByteArray(size, Qt::Uninitialized);
    std::lock_guard lock(mutex_);
    // The smallest free buffer that holds `size` without wasting much.
    QByteArray* best = nullptr;
    for (QByteArray& kept : kept_) {
      if (!kept.isDetached() || kept.capacity() < size || kept.capacity() > size + size / 2)
        continue;
      if (!best || kept.capacity() < best->capacity()) best = &kept;
    }
    QByteArray taken;
    if (best) {
      // What its last holder did with the memory happened before it let go.
      std::atomic_thread_fence(std::memory_order_acquire);
      best->resize(size);  // within its capacity, and not shared: no new memory
      taken = *best;
    } else {
      taken = fresh(size);
      if (kept_.size() < kMaxBuffers) kept_.push_back(taken);
    }
    trim();
    return taken;
  }

 private:
  // A new buffer of `size` bytes, its pages in place. A buffer of a few MiB
  // would otherwise stop its writer for the kernel at the first touch of
  // each of its 4 KiB pages, some 900 times a page drawn. On Linux the
  // memory is asked for in whole huge pages (2 MiB), which the allocator
  // maps on a huge page's boundary; they are made huge pages at once
  // (MADV_COLLAPSE, Linux 6.1) and the rest put in place in one call
  // (MADV_POPULATE_WRITE, Linux 5.14). Each call is only advice and
  // leaves what the memory holds as it is: a kernel without them leaves
  // the pages to come in as they are touched.
  static QByteArray fresh(qsizetype size) {
#if defined(Q_OS_LINUX)
    constexpr qsizetype kHugePage = 2 * 1024 * 1024;
    constexpr qsizetype kHeads = 4096;  // the allocator's and the array's heads, and more
    if (size >= kHugePage / 2 && size <= std::numeric_limits<qsizetype>::max() / 4) {
      QByteArray buffer;
      buffer.reserve((size + kHeads + kHugePage - 1) / kHugePage * kHugePage - kHeads);
      buffer.resize(size);  // within what was reserved
      const auto pageSize = quintptr(::sysconf(_SC_PAGESIZE));
      const auto begin = reinterpret_cast<quintptr>(buffer.data());
      const quintptr first = begin / pageSize * pageSize;
      const auto pagesTo = [&](qsizetype bytes) {
        return size_t((begin + quintptr(bytes) + pageSize - 1) / pageSize * pageSize - first);
      };
      // Huge pages only where the memory begins on a huge page's boundary,
      // as a mapping of its own does (elsewhere, as under a sanitizer's
      // allocator, the huge pages would take in others' memory).
      if (begin % kHugePage < kHeads) {
        ::madvise(reinterpret_cast<void*>(first), pagesTo(buffer.capacity()), MADV_HUGEPAGE);
        ::madvise(reinterpret_cast<void*>(first), pagesTo(buffer.capacity()), MADV_COLLAPSE);
      }
      ::madvise(reinterpret_cast<void*>(first), pagesTo(size), MADV_POPULATE_WRITE);
      return buffer;
    }
#endif
    return QByteArray(size, Qt::Uninitialized);
  }

  // Lets go of free buffers past kMaxFreeBytes, the largest first.
  void trim() {
    qsizetype freeBytes = 0;
    for (const QByteArray& kept : kept_)
      if (kept.isDetached()) freeBytes += kept.capacity();
    while (freeBytes > kMaxFreeBytes) {
      auto largest = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->isDetached() && (largest == kept_.end() || it->capacity() > largest->capacity()))
          largest = it;
      if (largest == kept_.end()) return;
      freeBytes -= largest->capacity();
      kept_.erase(largest);
    }
  }

  std::mutex mutex_;
  std::vector<QByteArray> kept_;
};

ResponseBuffers& responseBuffers() {
  static ResponseBuffers* buffers = new ResponseBuffers;  // lives for the process
  return *buffers;
}

// Runs `fn` on the UI thread, always later, never inline.
void post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

UiMessengerRef messenger() { return reinterpret_cast<UiMessengerRef>(&state()); }

void setMessengerAvailable(bool available) { state().available = available; }

}  // namespace ui::internal

using ui::internal::state;

namespace ui {

void BinaryMessenger::send(const QString& channel, const QByteArray& message, Reply reply) {
  internal::post([channel, message, reply = std::move(reply)]() mutable {
    auto& s = state();
    BinaryMessenger::Handler mock;
    internal::PlatformHandler handler;
    {
      std::lock_guard lock(s.mutex);
      mock = s.mocks.value(channel);
      handler = s.platform.value(channel);
    }
    if (mock) {
      mock(
          message, reply ? reply : [](const QByteArray&) {});
      return;
    }
    if (!handler.callback || !s.available) {
      if (reply) reply(QByteArray());
      return;
    }
    auto* handle = new UiMessengerResponseHandle_;
    handle->reply = std::move(reply);
    const QByteArray name = channel.toUtf8();
    UiMessengerMessage msg{sizeof(UiMessengerMessage), name.constData(),
                           reinterpret_cast<const uint8_t*>(message.constData()),
                           size_t(message.size()), handle};
    handler.callback(internal::messenger(), &msg, handler.userData);
  });
}

void BinaryMessenger::setAppHandler(const QString& channel, Handler handler) {
  std::lock_guard lock(state().mutex);
  if (handler)
    state().app.insert(channel, std::move(handler));
  else
    state().app.remove(channel);
}

void BinaryMessenger::setMockPlatformHandler(const QString& channel, Handler handler) {
  std::lock_guard lock(state().mutex);
  if (handler)
    state().mocks.insert(channel, std::move(handler));
  else
    state().mocks.remove(channel);
}

namespace testing {
void flushMessages() {
  for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
}  // namespace testing

}  // namespace ui

extern "C" {

bool UiMessengerSend(UiMessengerRef, const char* channel, const uint8_t* message,
                     size_t message_size) {
  return UiMessengerSendWithReply(nullptr, channel, message, message_size, nullptr, nullptr);
}

bool UiMessengerSendWithReply(UiMessengerRef, const char* channel, const uint8_t* message,
                              size_t message_size, UiBinaryReply reply, void* user_data) {
  if (!channel || !state().available) return false;
  QString name = QString::fromUtf8(channel);
  QByteArray bytes(reinterpret_cast<const char*>(message), qsizetype(message_size));
  ui::internal::post([name, bytes, reply, user_data] {
    ui::BinaryMessenger::Handler handler;
    {
      std::lock_guard lock(state().mutex);
      handler = state().app.value(name);
    }
    if (!handler) {
      if (reply) reply(nullptr, 0, user_data);
      return;
    }
    handler(bytes, [reply, user_data](const QByteArray& answer) {
      if (reply)
        reply(reinterpret_cast<const uint8_t*>(answer.constData()), size_t(answer.size()),
              user_data);
    });
  });
  return true;
}

void UiMessengerSendResponse(UiMessengerRef, const UiMessengerResponseHandle* handle,
                             const uint8_t* data, size_t data_length) {
  if (!handle) return;
  auto* h = const_cast<UiMessengerResponseHandle_*>(handle);
  if (h->used.exchange(true)) return;  // a second response is ignored
  // A response written into the handle's buffer is handed over as it lies.
  const bool inBuffer = !h->buffer.isNull() &&
                        reinterpret_cast<const char*>(data) == h->buffer.constData() &&
                        qsizetype(data_length) == h->buffer.size();
  QByteArray bytes = inBuffer
                         ? std::exchange(h->buffer, QByteArray())
                         : QByteArray(reinterpret_cast<const char*>(data), qsizetype(data_length));
  h->buffer = QByteArray();
  ui::internal::post([h, bytes] {
    if (h->reply) h->reply(bytes);
    delete h;
  });
}

uint8_t* UiMessengerResponseBuffer(UiMessengerRef, const UiMessengerResponseHandle* handle,
                                   size_t size) {
  if (!handle || size > size_t(std::numeric_limits<qsizetype>::max() / 2)) return nullptr;
  auto* h = const_cast<UiMessengerResponseHandle_*>(handle);
  if (h->used) return nullptr;
  h->buffer = ui::internal::responseBuffers().take(qsizetype(size));
  // Nobody reads it before the response is sent: the pool's reference only
  // marks it as in use.
  return reinterpret_cast<uint8_t*>(const_cast<char*>(h->buffer.constData()));
}

void UiMessengerSetCallback(UiMessengerRef, const char* channel, UiMessageCallback callback,
                            void* user_data) {
  if (!channel) return;
  std::lock_guard lock(state().mutex);
  if (callback)
    state().platform.insert(QString::fromUtf8(channel), {callback, user_data});
  else
    state().platform.remove(QString::fromUtf8(channel));
}

UiMessengerRef UiMessengerAddRef(UiMessengerRef messenger) {
  ++state().refs;
  return messenger;
}

void UiMessengerRelease(UiMessengerRef) { --state().refs; }

bool UiMessengerIsAvailable(UiMessengerRef) { return state().available; }

UiMessengerRef UiMessengerLock(UiMessengerRef messenger) {
  state().mutex.lock();
  return messenger;
}

void UiMessengerUnlock(UiMessengerRef) { state().mutex.unlock(); }

}  // extern "C"
