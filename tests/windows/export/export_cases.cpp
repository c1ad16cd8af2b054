// The category export as the Windows package runs it: the app's export code
// with the package's workbook and zip libraries, under Wine.
//
// Real Windows refuses a C runtime fopen "w" (CreateFile with CREATE_ALWAYS
// and FILE_ATTRIBUTE_NORMAL) of an existing file that has the hidden or
// system attribute; Wine lets it through. So the calls that hand a library a
// file by its path are watched through the program's import table: each
// path and the attributes of the file there at that moment are recorded,
// and the workbook library is refused a hidden or system file as Windows
// would refuse it.
//
// The program runs as a user whose folder holds letters outside ASCII (and
// outside the ANSI code page: "Ж"): the temporary folder the app and the
// workbook library work in is inside it, and the program's working folder
// takes no new file (as Program Files does not for a user).
//
// vexo_export_cases.exe WORK_FOLDER [NAME_PART]
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "controller/category_export.h"
#include "import_hook.h"
#include "model/json.h"

using namespace vexo;

namespace {

// The user's folder.
std::wstring g_profile;

struct Handed {
  std::string library;
  std::wstring path;
  DWORD attributes;
};
std::vector<Handed> g_handed;

using WorkbookNewFn = lxw_workbook* (*)(const char*, lxw_workbook_options*);
using ZipOpenFn = zip_t* (*)(const char*, int, int*);
WorkbookNewFn g_workbook_new = nullptr;
ZipOpenFn g_zip_open = nullptr;

std::wstring Wide(const char* utf8) { return QString::fromUtf8(utf8).toStdWString(); }

std::string Utf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

DWORD Record(const char* library, const char* path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  g_handed.push_back({library, wide, attributes});
  return attributes;
}

bool HiddenOrSystem(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

lxw_workbook* WatchedWorkbookNew(const char* path, lxw_workbook_options* options) {
  // The library writes the file with fopen "wb": refused by Windows.
  if (HiddenOrSystem(Record("workbook", path))) return nullptr;
  return g_workbook_new(path, options);
}

zip_t* WatchedZipOpen(const char* path, int flags, int* error) {
  Record("zip", path);
  return g_zip_open(path, flags, error);
}

bool InstallHooks() {
  static bool installed = false;
  if (!installed) {
    g_workbook_new = reinterpret_cast<WorkbookNewFn>(HookImport(
        "libxlsxwriter.dll", "workbook_new_opt", reinterpret_cast<void*>(&WatchedWorkbookNew)));
    g_zip_open = reinterpret_cast<ZipOpenFn>(
        HookImport("libzip.dll", "zip_open", reinterpret_cast<void*>(&WatchedZipOpen)));
    installed = g_workbook_new && g_zip_open;
  }
  return installed;
}

std::wstring NewFolder(const std::wstring& name) {
  const std::wstring path = g_profile + L"\\" + name;
  QDir(QString::fromStdWString(path)).removeRecursively();
  QDir().mkpath(QString::fromStdWString(path));
  return path;
}

ListPatientsResponse Records(const char* data) {
  const QByteArray text = QByteArray(R"({"meta":{"success":true},"data":)") + data + "}";
  return ListPatientsResponse::fromJson(json::parse(text).toObject());
}

category_export::Outcome Export(const std::wstring& downloads, const QString& title,
                                const char* records) {
  QCoro::Task<category_export::Outcome> task =
      category_export::exportPatients(QString::fromStdWString(downloads), title, Records(records));
  return QCoro::waitFor(std::move(task));
}

// What the workbook at `path` holds in its part `part`, read with the zip
// library as a spreadsheet program reads it; empty when it cannot be read.
std::string ReadPart(const QString& path, const char* part) {
  int error = 0;
  zip_t* archive = g_zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string bytes;
  if (zip_file_t* file = zip_fopen(archive, part, 0)) {
    char piece[4096];
    zip_int64_t read = 0;
    while ((read = zip_fread(file, piece, sizeof piece)) > 0) bytes.append(piece, size_t(read));
    zip_fclose(file);
  }
  zip_discard(archive);
  return bytes;
}

std::vector<std::wstring> Entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const QString& name :
       QDir(QString::fromStdWString(folder))
           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    names.push_back(name.toStdWString());
  return names;
}

// Two exports of one category: every file a library is handed by its path
// has neither the hidden nor the system attribute (the file writer's
// temporary files are hidden), and both end written, as they would on
// Windows.
TEST_CASE(export_hands_no_hidden_file_to_a_library) {
  if (!InstallHooks()) {
    CHECK(!"the program imports workbook_new_opt and zip_open");
    return;
  }
  const std::wstring downloads = NewFolder(L"hidden_check");
  g_handed.clear();
  const category_export::Outcome first =
      Export(downloads, QStringLiteral("Cardiology"), R"([{"name_of_patient":"Ana"}])");
  CHECK(first.written);
  CHECK_EQ(first.error.toStdString(), std::string());
  const category_export::Outcome second =
      Export(downloads, QStringLiteral("Cardiology"), R"([{"name_of_patient":"Bo"}])");
  CHECK(second.written);
  CHECK_EQ(Utf8(QFileInfo(second.path).fileName().toStdWString()),
           std::string("Cardiology (2).xlsx"));
  bool workbook = false;
  for (const Handed& handed : g_handed) {
    check::Row row(handed.library + " " + Utf8(handed.path));
    workbook = workbook || handed.library == "workbook";
    CHECK(!HiddenOrSystem(handed.attributes));
  }
  CHECK(workbook);
  for (const std::wstring& name : Entries(downloads)) {
    check::Row row(Utf8(name));
    CHECK(!HiddenOrSystem(::GetFileAttributesW((downloads + L"\\" + name).c_str())));
  }
  CHECK_EQ(Entries(downloads).size(), size_t(2));
}

// The Downloads folder of a user whose folder's name holds letters outside
// ASCII: the workbook is written there and reads back.
TEST_CASE(export_into_a_folder_with_letters_outside_ascii) {
  if (!InstallHooks()) {
    CHECK(!"the program imports workbook_new_opt and zip_open");
    return;
  }
  const std::wstring downloads = NewFolder(L"Downloads");
  const QString title = QStringLiteral("Cardiologie \u00e9");
  const category_export::Outcome outcome =
      Export(downloads, title, R"([{"name_of_patient":"Zo\u00eb \u0416"}])");
  const category_export::Outcome again =
      Export(downloads, title, R"([{"name_of_patient":"Second"}])");

  CHECK(outcome.written);
  CHECK_EQ(outcome.error.toStdString(), std::string());
  // Either separator names the same file: compared as Qt writes paths.
  const auto samePath = [](const QString& path) {
    return QDir::fromNativeSeparators(path).toStdString();
  };
  CHECK_EQ(samePath(outcome.path),
           samePath(QString::fromStdWString(downloads + L"/Cardiologie \u00e9.xlsx")));
  CHECK(::GetFileAttributesW((downloads + L"\\Cardiologie \u00e9.xlsx").c_str()) !=
        INVALID_FILE_ATTRIBUTES);
  const std::string strings = ReadPart(outcome.path, "xl/sharedStrings.xml");
  CHECK(strings.find("Patient Name") != std::string::npos);
  CHECK(strings.find("Zo\u00eb \u0416") != std::string::npos);
  CHECK(again.written);
  CHECK_EQ(samePath(again.path),
           samePath(QString::fromStdWString(downloads + L"/Cardiologie \u00e9 (2).xlsx")));
  CHECK(ReadPart(again.path, "xl/sharedStrings.xml").find("Second") != std::string::npos);
  CHECK_EQ(Entries(downloads).size(), size_t(2));
  // Nothing of the libraries' work is left in the temporary folder but the
  // app's lock of its run.
  QDirIterator left(QString::fromStdWString(g_profile + L"\\AppData\\Local\\Temp"),
                    QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (left.hasNext()) {
    const QString file = left.next();
    check::Row row(file.toStdString());
    CHECK_EQ(QFileInfo(file).fileName().toStdString(), std::string(".owner"));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) {
    std::fprintf(stdout, "usage: vexo_export_cases WORK_FOLDER [NAME_PART]\n");
    return 2;
  }
  g_profile = std::wstring(argv[1]) + L"\\Jos\u00e9 \u0416anna";
  const std::wstring temporary = g_profile + L"\\AppData\\Local\\Temp";
  QDir(QString::fromStdWString(g_profile)).removeRecursively();
  QDir().mkpath(QString::fromStdWString(temporary));
  // The C runtime's copy of the environment and the process's both.
  if (::_wputenv_s(L"TMP", temporary.c_str()) != 0 ||
      ::_wputenv_s(L"TEMP", temporary.c_str()) != 0) {
    std::fprintf(stdout, "the temporary folder could not be set\n0 passed, 1 failed\n");
    return 1;
  }
  // Under Wine, Z: is the Linux root, and nothing can be made in /proc.
  const bool fixedFolder = ::SetCurrentDirectoryW(L"Z:\\proc");
  std::fprintf(stdout, "(ANSI code page %u; working folder %s)\n", ::GetACP(),
               fixedFolder ? "Z:\\proc" : "unchanged");
  int qtArgc = 1;
  char name[] = "vexo_export_cases";
  char* qtArgv[] = {name, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  const int status = check::RunCases(argc > 2 ? argv[2] : L"");
  // Ended as the program ends (host_main.cpp): the libraries' unloading is
  // not waited for.
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), UINT(status));
  return status;
}
