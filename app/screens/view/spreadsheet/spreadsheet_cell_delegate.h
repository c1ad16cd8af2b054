#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace vexo {

class SpreadsheetImageCells;

// Draws every cell of the spreadsheet grid and edits its text cells.
// - index cell: the row number and a drop-down mark;
// - text cell: its text, or the grey hint "Enter text..."; with the focus a
//   2-pixel frame in the accent colour. Editing puts one borderless
//   single-line input on the edited cell only, and every key typed reaches
//   the grid at once;
// - image cell: drawn by the editor's SpreadsheetImageCells;
// - bin: the row's delete button.
class SpreadsheetCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr char kHint[] = "Enter text...";

  explicit SpreadsheetCellDelegate(QObject* parent = nullptr);
  void setImageCells(SpreadsheetImageCells* cells) { imageCells_ = cells; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  QPointer<SpreadsheetImageCells> imageCells_;
};

}  // namespace vexo
