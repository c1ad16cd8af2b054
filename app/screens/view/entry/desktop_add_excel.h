#pragma once

#include <QList>
#include <QStringList>

#include "view/entry/short_entry_form.h"

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vexo {

class CustomTextfield;
class TextController;

// Creates a spreadsheet record (no record) or edits one: a title and the
// names of its columns, one input each.
class DesktopAddExcel : public ShortEntryForm {
  Q_OBJECT
 public:
  explicit DesktopAddExcel(std::optional<ListPatientsResponseDatum> record = std::nullopt,
                           QWidget* parent = nullptr);
  ~DesktopAddExcel() override;

  void addColumn();
  // With two or more inputs, removes the one at `position`; else nothing.
  void removeColumn(int position);

  // ---- State (tests) ---------------------------------------------------------------
  int columnCount() const { return int(rows_.size()); }
  QStringList columnTexts() const;
  QLineEdit* columnEditor(int position) const;
  QToolButton* deleteButton(int position) const;
  QPushButton* addColumnButton() const { return addColumn_; }

 protected:
  bool checkOwnInputs(bool nameFailed) override;
  record_save::Draft draft() const override;

 private:
  struct Row {
    QWidget* widget;
    TextController* text;
    CustomTextfield* field;
    QToolButton* remove;
  };
  void appendRow(const QString& text);
  void refreshRows();

  QVBoxLayout* columns_ = nullptr;
  QPushButton* addColumn_ = nullptr;
  QList<Row> rows_;
};

}  // namespace vexo
