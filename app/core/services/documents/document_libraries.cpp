// libzip and libxlsxwriter, opened when the app first reads a Word document
// or writes a workbook rather than when the app library is loaded. Both link
// OpenSSL's libcrypto, and resolving its thousands of symbols, at the end of
// every other library, was the largest part of the dynamic loader's work at
// start-up, for a first screen that uses neither.
//
// The entries below stand in for the libraries' own, which the rest of the
// app calls as declared in their headers: each opens its library on its first
// call (once, for the process) and forwards to the library's entry. Where the
// library cannot be opened, the entries that make an archive or a workbook
// fail as they do for a file that cannot be opened, and the others are never
// reached. Linux only: the Windows build links both as usual.
#if !defined(_WIN32)

#include <dlfcn.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QString>
#include <mutex>

#include "utils/log.h"

namespace {

// One shared library, opened at its first use and kept for the process.
class Library {
 public:
  explicit Library(const char* soname) : soname_(soname) {}

  void* entry(const char* name) {
    std::call_once(opened_, [this] {
      handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      if (!handle_)
        vexo::log(vexo::lcStorage(),
                  QStringLiteral("%1 cannot be loaded: %2")
                      .arg(QString::fromUtf8(soname_), QString::fromUtf8(dlerror())));
    });
    return handle_ ? dlsym(handle_, name) : nullptr;
  }

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

Library& zipLibrary() {
  static Library library(VEXO_LIBZIP_SONAME);
  return library;
}

Library& xlsxLibrary() {
  static Library library(VEXO_XLSXWRITER_SONAME);
  return library;
}

constexpr char kNotLoaded[] = "a library it needs cannot be loaded";

}  // namespace

// `name` forwards to the library's entry of that name; `fallback` runs when
// the library cannot be opened.
#define VEXO_FORWARD(library, ret, name, params, args, fallback)                        \
  extern "C" ret name params {                                                          \
    static const auto real = reinterpret_cast<decltype(&name)>(library().entry(#name)); \
    if (!real) fallback;                                                                \
    return real args;                                                                   \
  }

// ---- libzip ---------------------------------------------------------------------

VEXO_FORWARD(zipLibrary, zip_t*, zip_open, (const char* path, int flags, int* error),
             (path, flags, error), {
               if (error) *error = ZIP_ER_OPEN;
               return nullptr;
             })
VEXO_FORWARD(zipLibrary, void, zip_error_init_with_code, (zip_error_t * error, int code),
             (error, code), {
               *error = zip_error_t{};
               error->zip_err = code;
               return;
             })
VEXO_FORWARD(zipLibrary, const char*, zip_error_strerror, (zip_error_t * error), (error),
             return kNotLoaded)
VEXO_FORWARD(zipLibrary, void, zip_error_fini, (zip_error_t * error), (error), return )
VEXO_FORWARD(zipLibrary, int, zip_close, (zip_t * archive), (archive), return -1)
VEXO_FORWARD(zipLibrary, void, zip_discard, (zip_t * archive), (archive), return )
VEXO_FORWARD(zipLibrary, zip_int64_t, zip_name_locate,
             (zip_t * archive, const char* name, zip_flags_t flags), (archive, name, flags),
             return -1)
VEXO_FORWARD(zipLibrary, void, zip_stat_init, (zip_stat_t * stat), (stat), return )
VEXO_FORWARD(zipLibrary, int, zip_stat_index,
             (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
             (archive, index, flags, stat), return -1)
VEXO_FORWARD(zipLibrary, const char*, zip_strerror, (zip_t * archive), (archive), return kNotLoaded)
VEXO_FORWARD(zipLibrary, zip_file_t*, zip_fopen_index,
             (zip_t * archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags),
             return nullptr)
VEXO_FORWARD(zipLibrary, zip_int64_t, zip_fread,
             (zip_file_t * file, void* buffer, zip_uint64_t length), (file, buffer, length),
             return -1)
VEXO_FORWARD(zipLibrary, int, zip_fclose, (zip_file_t * file), (file), return -1)
VEXO_FORWARD(zipLibrary, const char*, zip_file_strerror, (zip_file_t * file), (file),
             return kNotLoaded)
VEXO_FORWARD(zipLibrary, zip_source_t*, zip_source_buffer,
             (zip_t * archive, const void* data, zip_uint64_t length, int freeData),
             (archive, data, length, freeData), return nullptr)
VEXO_FORWARD(zipLibrary, void, zip_source_free, (zip_source_t * source), (source), return )
VEXO_FORWARD(zipLibrary, int, zip_file_replace,
             (zip_t * archive, zip_uint64_t index, zip_source_t* source, zip_flags_t flags),
             (archive, index, source, flags), return -1)

// ---- libxlsxwriter ---------------------------------------------------------------

VEXO_FORWARD(xlsxLibrary, lxw_workbook*, workbook_new_opt,
             (const char* filename, lxw_workbook_options* options), (filename, options),
             return nullptr)
VEXO_FORWARD(xlsxLibrary, lxw_worksheet*, workbook_add_worksheet,
             (lxw_workbook * workbook, const char* name), (workbook, name), return nullptr)
VEXO_FORWARD(xlsxLibrary, lxw_format*, workbook_add_format, (lxw_workbook * workbook), (workbook),
             return nullptr)
VEXO_FORWARD(xlsxLibrary, lxw_error, workbook_close, (lxw_workbook * workbook), (workbook),
             return LXW_ERROR_CREATING_XLSX_FILE)
VEXO_FORWARD(xlsxLibrary, void, format_set_bold, (lxw_format * format), (format), return )
VEXO_FORWARD(xlsxLibrary, void, format_set_align, (lxw_format * format, uint8_t alignment),
             (format, alignment), return )
VEXO_FORWARD(xlsxLibrary, void, format_set_text_wrap, (lxw_format * format), (format), return )
VEXO_FORWARD(xlsxLibrary, int32_t, lxw_format_get_xf_index, (lxw_format * format), (format),
             return 0)
VEXO_FORWARD(xlsxLibrary, char*, lxw_strerror, (lxw_error error), (error),
             return const_cast<char*>(kNotLoaded))
VEXO_FORWARD(xlsxLibrary, lxw_error, worksheet_set_column,
             (lxw_worksheet * sheet, lxw_col_t first, lxw_col_t last, double width,
              lxw_format* format),
             (sheet, first, last, width, format), return LXW_ERROR_CREATING_XLSX_FILE)
VEXO_FORWARD(xlsxLibrary, lxw_error, worksheet_write_blank,
             (lxw_worksheet * sheet, lxw_row_t row, lxw_col_t col, lxw_format* format),
             (sheet, row, col, format), return LXW_ERROR_CREATING_XLSX_FILE)
VEXO_FORWARD(xlsxLibrary, lxw_error, worksheet_write_number,
             (lxw_worksheet * sheet, lxw_row_t row, lxw_col_t col, double number,
              lxw_format* format),
             (sheet, row, col, number, format), return LXW_ERROR_CREATING_XLSX_FILE)
VEXO_FORWARD(xlsxLibrary, lxw_error, worksheet_write_string,
             (lxw_worksheet * sheet, lxw_row_t row, lxw_col_t col, const char* text,
              lxw_format* format),
             (sheet, row, col, text, format), return LXW_ERROR_CREATING_XLSX_FILE)

#endif  // !_WIN32
