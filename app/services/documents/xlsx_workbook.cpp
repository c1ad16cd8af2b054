/*
 * Wraps one libxlsxwriter workbook with a single worksheet. The first failure, at creation or in
 * any write, is kept in error_, and every later write is skipped; close() writes the file and
 * returns that first error, else the library's close error, else an empty string. Formats are
 * handed out as indexes into formats_, where slot 0 means no format.
 */
#include "services/documents/xlsx_workbook.h"

#include <xlsxwriter.h>

namespace vexo {

XlsxWorkbook::XlsxWorkbook(const QString& path) {
  const QByteArray file = path.toUtf8();
  book_ = workbook_new(file.constData());
  if (book_) sheet_ = workbook_add_worksheet(book_, nullptr);
  if (!book_ || !sheet_) error_ = QStringLiteral("the workbook could not be created");
  // Slot 0 stands for the default, so Format 0 maps to nullptr.
  formats_.append(nullptr);
}

XlsxWorkbook::~XlsxWorkbook() {
  // Closing writes the file, so a workbook dropped without close() is still saved.
  if (book_) workbook_close(book_);
}

XlsxWorkbook::Format XlsxWorkbook::addFormat(bool bold, Align align, bool wrap) {
  if (!book_) return 0;
  lxw_format* f = workbook_add_format(book_);
  if (!f) return 0;
  if (bold) format_set_bold(f);
  if (align == Align::Left) format_set_align(f, LXW_ALIGN_LEFT);
  if (wrap) format_set_text_wrap(f);
  formats_.append(f);
  // The first added format gets index 1; 0 returned above means the format could not be made.
  return Format(formats_.size() - 1);
}

lxw_format* XlsxWorkbook::format(Format f) const {
  // Zero or out-of-range indexes, including any used after close() cleared the list, fall back to
  // no format.
  return f > 0 && f < formats_.size() ? formats_[f] : nullptr;
}

void XlsxWorkbook::writeText(int row, int col, const QString& text, Format f) {
  if (!sheet_ || !error_.isEmpty()) return;
  QStringView view(text);
  if (view.size() > kMaxTextLength) {
    view = view.first(kMaxTextLength);
    // A cut through a surrogate pair would leave half a character, so the lone high surrogate is
    // dropped as well.
    if (view.back().isHighSurrogate()) view.chop(1);
  }
  // A text with a NUL would end early in the file; the character is dropped.
  QByteArray utf8 = view.toUtf8();
  utf8.replace('\0', QByteArray());
  const lxw_error e =
      worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format(f));
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::writeNumber(int row, int col, double number, Format f) {
  if (!sheet_ || !error_.isEmpty()) return;
  const lxw_error e =
      worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), number, format(f));
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::writeBlank(int row, int col, Format f) {
  if (!sheet_ || !error_.isEmpty()) return;
  const lxw_error e = worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(col), format(f));
  if (e != LXW_NO_ERROR) error_ = QString::fromUtf8(lxw_strerror(e));
}

void XlsxWorkbook::setColumnWidth(int col, double width) {
  if (!sheet_ || !error_.isEmpty()) return;
  worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), width, nullptr);
}

QString XlsxWorkbook::close() {
  // A workbook that was never created or is already closed reaches here; its kept error wins over
  // the generic message.
  if (!book_) return error_.isEmpty() ? QStringLiteral("the workbook was already closed") : error_;
  const lxw_error e = workbook_close(book_);
  book_ = nullptr;
  sheet_ = nullptr;
  formats_.clear();
  // A write error comes before the close error, as it happened first.
  if (!error_.isEmpty()) return error_;
  if (e != LXW_NO_ERROR) return QString::fromUtf8(lxw_strerror(e));
  return {};
}

}  // namespace vexo
