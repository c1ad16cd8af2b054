// The memory a document's worker hands page pixels over in (Linux): a memory
// file the plug-in makes and the worker inherits (its descriptor's number is
// the worker's second argument). The
// worker writes a page's pixels at kPixelsAt and answers with their head
// only (ReplyKind::pageShared); the plug-in writes its reply's head right in
// front of them and sends the whole on from there. Neither side touches the
// memory but while a render call is between them, so one page at a time uses
// it. Each side maps as much of the file as the largest page so far needs.
// The plug-in seals the file's size before the worker gets it, so a worker
// taken over by its file cannot shrink the memory under the plug-in's
// mapping (reading there would end the app on a bus error). On Windows no
// memory is shared: pages come through the pipe.
#ifndef VEXO_PDF_SHARED_PIXELS_H_
#define VEXO_PDF_SHARED_PIXELS_H_

#include <QtGlobal>
#include <algorithm>

#include "pdf_worker_protocol.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vexo::pdf {

class SharedPixels {
 public:
  static constexpr qint64 kPixelsAt = 4096;  // room for the reply's head before
  static constexpr qint64 kFileBytes = kPixelsAt + worker::kMaxRenderPixels * 4;

  SharedPixels() = default;
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;
  ~SharedPixels() { unmap(); }

  // How a side uses the memory: the worker writes pages into it, the
  // plug-in reads them.
  enum class Use { write, read };

  // The memory over `fd` with at least `pixelBytes` pixels after kPixelsAt,
  // or null when it cannot be mapped. A new mapping has its pages put in
  // place at once, for `use`, in one call: the first touch of each page
  // would otherwise stop for the kernel, page by page.
  char* map(int fd, qint64 pixelBytes, Use use) {
#if defined(Q_OS_LINUX)
    const qint64 size = kPixelsAt + pixelBytes;
    if (fd < 0 || pixelBytes < 0 || size > kFileBytes) return nullptr;
    if (size <= size_) return data_;
    unmap();
    constexpr qint64 kGrain = 1024 * 1024;
    const qint64 rounded = std::min(kFileBytes, (size + kGrain - 1) / kGrain * kGrain);
    void* memory = ::mmap(nullptr, size_t(rounded), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return nullptr;
    // Only a speed-up: a kernel without it (before Linux 5.14) says EINVAL,
    // and the pages then come in as they are touched.
    ::madvise(memory, size_t(size), use == Use::write ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
    data_ = static_cast<char*>(memory);
    size_ = rounded;
    return data_;
#else
    Q_UNUSED(fd);
    Q_UNUSED(pixelBytes);
    Q_UNUSED(use);
    return nullptr;
#endif
  }

  void unmap() {
#if defined(Q_OS_LINUX)
    if (data_) ::munmap(data_, size_t(size_));
#endif
    data_ = nullptr;
    size_ = 0;
  }

 private:
  char* data_ = nullptr;
  qint64 size_ = 0;
};

}  // namespace vexo::pdf

#endif  // VEXO_PDF_SHARED_PIXELS_H_
