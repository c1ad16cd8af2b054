#pragma once

#include <QList>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace vexo {

// A new XLSX workbook of one worksheet ("Sheet1") written to a file when it
// is closed. Texts are never read as formulas, whatever they begin with;
// numbers go in as numeric cells. Rows and columns count from 0. Not
// copyable; one thread at a time.
//
// Two ways to hold the cells until then:
//   Rows::anyOrder  every cell is kept in memory; cells may come in any
//                   order; texts go in as shared strings.
//   Rows::inOrder   each row is written out to a temporary file when a later
//                   one starts, so memory stays flat however many rows there
//                   are; rows must come in order (a cell of an earlier row is
//                   refused: close() then fails); texts go in inline, in
//                   their cells.
// A reader sees the same cells either way.
//
// The library opens the file by its path (UTF-8; a build for Windows takes
// it through the wide-character calls) and, while it saves, makes temporary
// files of its own in `scratchFolder` (the system's temporary folder when
// empty), which must then exist. The path must not name a file that the
// library cannot open for writing (on Windows: one with the hidden or system
// attribute).
class XlsxWorkbook {
 public:
  // A cell format, by index into this workbook's formats (0: the default).
  using Format = int;
  enum class Align { General, Left };
  enum class Rows { anyOrder, inOrder };

  explicit XlsxWorkbook(const QString& path, Rows rows = Rows::anyOrder,
                        const QString& scratchFolder = {});
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  Format addFormat(bool bold, Align align, bool wrap);
  // A format that is also a named cell style of the workbook (what a
  // spreadsheet program lists under the cell styles), e.g. "HeadingStyle".
  Format addNamedStyle(const QString& name, bool bold, Align align, bool wrap);

  // Texts longer than a cell can hold (32,767 characters) are cut there.
  // Any character, whatever XML allows, reads back as written (see cellText).
  void writeText(int row, int col, const QString& text, Format format = 0);
  void writeNumber(int row, int col, double number, Format format = 0);
  // A cell with a format and no value.
  void writeBlank(int row, int col, Format format);
  // Width in characters of the default font's digits.
  void setColumnWidth(int col, double width);

  // Writes the file and releases the workbook; the failure's text, or an
  // empty text once the file is written. Called once (the destructor closes
  // a workbook that was not closed).
  QString close();

  static constexpr int kMaxTextLength = 32767;

  // A text as a cell stores it: a character that XML does not allow (a
  // control character other than tab, line feed and carriage return, a lone
  // surrogate, U+FFFE, U+FFFF) becomes "_xHHHH_", the workbook format's escape
  // that readers turn back into the character; the "_" of a text that reads
  // like such an escape becomes "_x005F_", so that it stays as written. Cut
  // to the most a cell holds in this stored form, never inside a character.
  static QString cellText(QStringView text);

 private:
  lxw_format* format(Format f) const;
  // Whether a cell may go into `row` (in order, when rows must be); sets
  // the error when not.
  bool accepts(int row);

  struct NamedStyle {
    QString name;
    Format format;
  };

  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  QString error_;
  QList<lxw_format*> formats_;
  QList<NamedStyle> namedStyles_;
  QString path_;
  bool inOrder_ = false;
  int lastRow_ = 0;
};

namespace xlsx_styles {
// The named styles as a spreadsheet program keeps them in "xl/styles.xml":
// for each (name, index into the cell formats), a copy of that format among
// the style formats, the cell format pointing at it, and the name in the
// cell style list. Gives the new part, or an empty one when `styles` does
// not have the parts this needs.
QByteArray withNamedStyles(const QByteArray& styles, const QList<QPair<QString, int>>& named);
}  // namespace xlsx_styles

}  // namespace vexo
