/*
 * Paints each grid cell according to the kind the model reports under kKindRole, and supplies the
 * inline editor for text cells. paint fills the background and draws the kind's content: a row
 * number, a bin icon, elided text or a hint. Image cells are handed to the attached
 * SpreadsheetImageCells. Each cell then gets its right and bottom grid lines and, for a focused
 * text cell, a focus frame. The editor is a frameless QLineEdit whose every edit is committed at
 * once through commitData. For that reason setEditorData must not rewrite an identical text, or
 * the caret would jump while typing.
 */
#include "view/spreadsheet/spreadsheet_cell_delegate.h"

#include <QLineEdit>
#include <QPainter>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

namespace vexo {

using Kind = SpreadsheetTableModel::Kind;

namespace {

constexpr int kPadding = 12;

Kind kindOf(const QModelIndex& index) {
  return Kind(index.data(SpreadsheetTableModel::kKindRole).toInt());
}

}  // namespace

SpreadsheetCellDelegate::SpreadsheetCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize SpreadsheetCellDelegate::sizeHint(const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
  const Kind kind = kindOf(index);
  // Index and bin columns are 60 wide and text and image columns are 180; every row is 60 high.
  return {kind == Kind::index || kind == Kind::bin ? 60 : 180, 60};
}

void SpreadsheetCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const QRect rect = option.rect;
  const Kind kind = kindOf(index);
  // save/restore brackets every pen, font and brush change below, so the next cell starts from the
  // view's painter state.
  painter->save();
  painter->fillRect(rect, kind == Kind::index ? palette::slate50 : palette::white);
  switch (kind) {
    case Kind::index: {
      // The font is built once, on the first index cell painted, and reused for all later ones.
      static const QFont font = text_styles::buttonLabel();
      painter->setFont(font);
      painter->setPen(palette::slate700);
      // The 24 pixels cut on the right hold the 16-pixel drop-down icon drawn at right - 22, so
      // the number centres in the space left of it.
      const QRect textRect = rect.adjusted(10, 0, -24, 0);
      painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter,
                        QString::number(index.row() + 1));
      icons::paint(*painter, QRectF(rect.right() - 22, rect.center().y() - 8, 16, 16),
                   Icon::expandMore, palette::slate400);
      break;
    }
    case Kind::bin:
      // An 18x18 icon centred in the cell; the offsets of 9 are half its size.
      icons::paint(*painter, QRectF(rect.center().x() - 9, rect.center().y() - 9, 18, 18),
                   Icon::deleteOutline, palette::red400);
      break;
    case Kind::text: {
      static const QFont font = text_styles::fieldText();
      const QString text = index.data(Qt::DisplayRole).toString();
      const QRect textRect = rect.adjusted(kPadding, 0, -kPadding, 0);
      painter->setFont(font);
      if (text.isEmpty()) {
        painter->setPen(palette::hintGray);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(kHint));
      } else {
        painter->setPen(palette::gray800);
        // The model gives one line of bounded length (a long text's
        // beginning), so eliding it costs the same for every cell.
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
      }
      break;
    }
    case Kind::image:
      // Image cells are drawn only after setImageCells; the QPointer turns null if that object is
      // destroyed, leaving a plain white cell.
      if (imageCells_) {
        imageCells_->paintCell(*painter, rect, index.row(),
                               SpreadsheetTableModel::gridColumn(index.column()));
      }
      break;
  }
  // The grid's lines: right and bottom of every cell.
  painter->setPen(palette::slate200);
  // Drawing only the right and bottom edges gives each shared border a single line instead of two
  // overlapping ones.
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  if (kind == Kind::text && (option.state & QStyle::State_HasFocus)) {
    QPen frame(palette::accent, 2);
    frame.setJoinStyle(Qt::MiterJoin);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    // Inset by one pixel so the 2-pixel pen, centred on the path, stays inside this cell and is
    // not overdrawn by its neighbours.
    painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
  }
  painter->restore();
}

QWidget* SpreadsheetCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
  // Returning no editor means index, bin and image cells never enter edit mode.
  if (kindOf(index) != Kind::text) return nullptr;
  auto* input = new QLineEdit(parent);
  input->setObjectName(QStringLiteral("cellEditor"));
  input->setFrame(false);
  input->setFont(text_styles::fieldText());
  input->setPlaceholderText(QString::fromLatin1(kHint));
  // Every text the grid edits in place fits whole (a longer one is not
  // offered to the input), so none is ever cut.
  input->setMaxLength(SpreadsheetTableModel::kMaxEditChars);
  input->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { border: 2px solid @1; background: @white; color: @gray800;"
                     " padding: 0 %1px; }")
          .arg(kPadding - 2),
      {palette::accent}));
  // Every key reaches the grid as it is typed.
  auto* self = const_cast<SpreadsheetCellDelegate*>(this);
  // textEdited fires only on user edits, not on setText, so refreshing the editor from the model
  // does not commit again.
  connect(input, &QLineEdit::textEdited, self, [self, input] { emit self->commitData(input); });
  return input;
}

void SpreadsheetCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* input = qobject_cast<QLineEdit*>(editor);
  if (!input) return;
  const QString text = index.data(Qt::EditRole).toString();
  // A commit makes the view push the model's text back into this editor; skipping an identical
  // text keeps setText from moving the caret to the end.
  if (input->text() != text) input->setText(text);
}

void SpreadsheetCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const {
  // Any editor that is not a QLineEdit is ignored.
  if (auto* input = qobject_cast<QLineEdit*>(editor))
    model->setData(index, input->text(), Qt::EditRole);
}

void SpreadsheetCellDelegate::updateEditorGeometry(QWidget* editor,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const {
  // One pixel is taken off the right and bottom so the grid lines drawn by paint stay visible
  // around the editor.
  editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

}  // namespace vexo
