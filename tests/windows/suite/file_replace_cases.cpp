// The app's file writer's Windows step: the new file takes the target's
// place in one step, and the target is kept whole whenever that step fails.
#include <io.h>
#include <windows.h>

#include <string>

#include "check.h"
#include "program_run.h"
#include "utils/files/file_replace.h"

namespace {

void WriteAll(const std::wstring& path, const std::string& bytes, DWORD attributes) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  CHECK(file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  CHECK(::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  ::CloseHandle(file);
}

std::string ReadAll(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(4096, '\0');
  DWORD read = 0;
  ::ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  ::CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST_CASE(file_replace_puts_the_new_file_in_place_visible) {
  const std::wstring folder = NewFolder(L"replace_ok");
  const std::wstring target = folder + L"\\notes.txt";
  const std::wstring source = folder + L"\\.notes.txt.abc.part";
  WriteAll(target, "old", FILE_ATTRIBUTE_NORMAL);
  WriteAll(source, "new content", FILE_ATTRIBUTE_HIDDEN);
  CHECK_EQ(vexo::file_replace::replace(source, target), 0);
  CHECK_EQ(ReadAll(target), std::string("new content"));
  CHECK(!Exists(source));
  CHECK((::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0);
}

// The old way removed the target first: when the rename then failed, neither
// file was left at the target's name.
TEST_CASE(file_replace_keeps_the_target_when_the_step_fails) {
  const std::wstring folder = NewFolder(L"replace_fails");
  const std::wstring target = folder + L"\\data.bin";
  const std::wstring source = folder + L"\\.data.bin.abc.part";
  WriteAll(target, "old bytes", FILE_ATTRIBUTE_NORMAL);
  WriteAll(source, "new bytes", FILE_ATTRIBUTE_HIDDEN);
  // Another program holds the new file open and does not let it move.
  const HANDLE holder = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(holder != INVALID_HANDLE_VALUE);
  CHECK(vexo::file_replace::replace(source, target) != 0);
  ::CloseHandle(holder);
  CHECK_EQ(ReadAll(target), std::string("old bytes"));
  CHECK_EQ(ReadAll(source), std::string("new bytes"));
  CHECK((::GetFileAttributesW(source.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
}

// The writer's temporary file is only ever a new, hidden entry: a file
// already at its name is neither opened nor changed.
TEST_CASE(file_replace_creates_only_a_new_hidden_file) {
  const std::wstring folder = NewFolder(L"create_new");
  const std::wstring taken = folder + L"\\.notes.txt.taken.part";
  WriteAll(taken, "someone's", FILE_ATTRIBUTE_NORMAL);
  int fd = -1;
  CHECK(vexo::file_replace::nameTaken(vexo::file_replace::createNew(taken, &fd)));
  CHECK_EQ(fd, -1);
  CHECK_EQ(ReadAll(taken), std::string("someone's"));

  const std::wstring fresh = folder + L"\\.notes.txt.fresh.part";
  CHECK_EQ(vexo::file_replace::createNew(fresh, &fd), 0);
  CHECK(fd >= 0);
  if (fd >= 0) ::_close(fd);
  CHECK((::GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
  CHECK_EQ(vexo::file_replace::removeFile(fresh), 0);
  CHECK(!Exists(fresh));
}

// The writer's lock: a temporary file its writer holds is never removed by
// a sweep, it is no obstacle to writing the file by its path or to putting
// it in the target's place, and once the writer lets go (or has ended) the
// sweep removes it.
TEST_CASE(file_replace_a_held_temporary_is_not_swept) {
  const std::wstring folder = NewFolder(L"held_temporary");
  const std::wstring target = folder + L"\\notes.txt";
  const std::wstring temporary = folder + L"\\.notes.txt.abcdefgh.part";
  int fd = -1;
  vexo::file_replace::Lock lock = vexo::file_replace::kNoLock;
  CHECK_EQ(vexo::file_replace::createNew(temporary, &fd, &lock), 0);
  CHECK(lock != vexo::file_replace::kNoLock);
  CHECK_EQ(::_write(fd, "by the writer", 13), 13);
  CHECK(!vexo::file_replace::removeAbandoned(temporary));
  CHECK(Exists(temporary));
  // A writer that opens the file by its path (the workbook writer) writes
  // where the lock is not.
  ::_close(fd);
  const HANDLE byPath = ::CreateFileW(temporary.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(byPath != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  CHECK(::WriteFile(byPath, "by its path", 11, &written, nullptr));
  CHECK_EQ(written, DWORD(11));
  ::CloseHandle(byPath);
  CHECK(!vexo::file_replace::removeAbandoned(temporary));
  CHECK_EQ(vexo::file_replace::replace(temporary, target), 0);
  vexo::file_replace::releaseLock(lock);
  CHECK_EQ(ReadAll(target), std::string("by its path"));
  CHECK(!Exists(temporary));
}

TEST_CASE(file_replace_an_abandoned_temporary_is_swept) {
  const std::wstring folder = NewFolder(L"abandoned_temporary");
  const std::wstring temporary = folder + L"\\.scan.pdf.k3j4h5g6.part";
  int fd = -1;
  vexo::file_replace::Lock lock = vexo::file_replace::kNoLock;
  CHECK_EQ(vexo::file_replace::createNew(temporary, &fd, &lock), 0);
  ::_close(fd);
  vexo::file_replace::releaseLock(lock);
  CHECK(vexo::file_replace::removeAbandoned(temporary));
  CHECK(!Exists(temporary));
  // A folder by such a name stays.
  const std::wstring inner = folder + L"\\.dir.abcdefgh.part";
  CHECK(::CreateDirectoryW(inner.c_str(), nullptr));
  CHECK(!vexo::file_replace::removeAbandoned(inner));
  CHECK(Exists(inner));
}
