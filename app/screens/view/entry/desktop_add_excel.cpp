/*
 * A spreadsheet entry form built on ShortEntryForm. It adds a list of column-name rows under the
 * name field. rows_ mirrors the column layout in order, each Row holding the row widget, its text
 * controller, its field and its delete button. The constructor fills the rows from the edited
 * record or with one blank row. refreshRows renumbers the placeholders and shows delete buttons
 * only when there are two or more rows. checkOwnInputs checks the column names, and draft collects
 * the name and the column texts for saving.
 */
#include "view/entry/desktop_add_excel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/custom_textfield.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/text_controller.h"
#include "utils/record_rules.h"
#include "view/entry/labelled_input.h"

namespace vexo {

namespace {
// The titles, labels and messages ShortEntryForm shows for this form, in add and edit wording.
ShortEntryForm::Texts excelTexts() {
  return {.addTitle = QStringLiteral("Create Spreadsheet"),
          .editTitle = QStringLiteral("Edit Spreadsheet"),
          .addButton = QStringLiteral("Create Spreadsheet"),
          .editButton = QStringLiteral("Update Spreadsheet"),
          .nameLabel = QStringLiteral("Spreadsheet Title"),
          .nameHint = QStringLiteral("Enter spreadsheet title"),
          .emptyName = QStringLiteral("Please enter Spreadsheet Title"),
          .addToast = QStringLiteral("Spreadsheet created successfully"),
          .addFailure = QStringLiteral("Error creating spreadsheet"),
          .editToast = QStringLiteral("Spreadsheet updated successfully"),
          .editFailure = QStringLiteral("Error updating spreadsheet"),
          .printPrefix = QStringLiteral("Error saving spreadsheet: ")};
}
}  // namespace

DesktopAddExcel::DesktopAddExcel(std::optional<ListPatientsResponseDatum> record, QWidget* parent)
    : ShortEntryForm(UseCaseType::excel, std::move(record), excelTexts(), QSize(490, 600), parent) {
  setObjectName(QStringLiteral("DesktopAddExcel"));
  // build hands over the form's column layout. columns_ is created inside this callback, so rows
  // can only be appended after build returns.
  build([this](QVBoxLayout* column) {
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Columns"));
    label->setFont(text_styles::buttonLabel());
    label->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textStrong}));
    head->addWidget(label, 1);
    addColumn_ = new QPushButton(QStringLiteral("Add Column"));
    addColumn_->setObjectName(QStringLiteral("addColumnButton"));
    addColumn_->setCursor(Qt::PointingHandCursor);
    addColumn_->setIcon(icons::icon(Icon::add, palette::white, 16));
    addColumn_->setIconSize(QSize(16, 16));
    addColumn_->setFont(text_styles::smallButtonLabel());
    addColumn_->setFixedHeight(32);
    addColumn_->setStyleSheet(
        palette::sheet(QStringLiteral("QPushButton { background: @black; color: @white; border: "
                                      "none; border-radius: 6px; padding: 0 12px; }")));
    connect(addColumn_, &QPushButton::clicked, this, &DesktopAddExcel::addColumn);
    head->addWidget(addColumn_);
    column->addLayout(head);
    columns_ = new QVBoxLayout;
    columns_->setSpacing(10);
    column->addLayout(columns_);
  });

  // An edit whose categoryData yields no inputs still gets one blank row, like a new spreadsheet.
  QStringList inputs{QString()};
  if (const auto& r = this->record()) {
    nameInput()->setText(r->nameOfPatient.value_or(QString()));
    inputs = record_rules::inputsFromCategoryData(r->categoryData);
    if (inputs.isEmpty()) inputs = QStringList{QString()};
  }
  for (const QString& text : inputs) appendRow(text);
  // Runs once after all rows exist, so the placeholders number 1…n and the delete buttons follow
  // the final count.
  refreshRows();
}

DesktopAddExcel::~DesktopAddExcel() = default;

void DesktopAddExcel::appendRow(const QString& text) {
  auto* widget = new QWidget;
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* controller = new TextController(widget);
  controller->setText(text);
  CustomTextfield::Options options;
  options.controller = controller;
  options.height = 48;
  // Any edit in a column clears the form's general message.
  options.onChanged = [this](const QString&) { setGeneralMessage(std::nullopt); };
  auto* field = new CustomTextfield(std::move(options), widget);
  row->addWidget(field, 1);
  auto* remove = new QToolButton(widget);
  remove->setObjectName(QStringLiteral("deleteColumn"));
  remove->setAutoRaise(true);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setIcon(icons::icon(Icon::deleteOutline, palette::dangerStrong, 22));
  remove->setIconSize(QSize(22, 22));
  remove->setToolTip(QStringLiteral("Delete column"));
  // Looks up the row's current index at click time, because earlier removals shift positions and a
  // captured index would go stale.
  connect(remove, &QToolButton::clicked, this, [this, widget] {
    for (int i = 0; i < rows_.size(); ++i)
      if (rows_[i].widget == widget) return removeColumn(i);
  });
  row->addWidget(remove);
  columns_->addWidget(widget);
  widget->show();
  // Both the layout and rows_ are appended to, so their orders stay the same.
  rows_.append({widget, controller, field, remove});
}

void DesktopAddExcel::refreshRows() {
  // With a single row the delete buttons hide. Together with removeColumn's guard, at least one
  // row always remains. After the middle of three rows is deleted, the old "Column 3" is
  // relabelled "Column 2".
  const bool removable = rows_.size() >= 2;
  for (int i = 0; i < rows_.size(); ++i) {
    if (auto* line = qobject_cast<QLineEdit*>(rows_[i].field->editor()))
      line->setPlaceholderText(QStringLiteral("Column %1").arg(i + 1));
    rows_[i].remove->setVisible(removable);
  }
}

void DesktopAddExcel::addColumn() {
  appendRow(QString());
  refreshRows();
}

void DesktopAddExcel::removeColumn(int position) {
  // Ignores a request that would remove the last row or that falls out of range.
  if (rows_.size() < 2 || position < 0 || position >= rows_.size()) return;
  const Row row = rows_.takeAt(position);
  row.widget->hide();
  // The field and the delete button are children of the row widget and go with it. hide removes it
  // from view at once, and deletion happens later in the event loop.
  row.widget->deleteLater();
  refreshRows();
}

QStringList DesktopAddExcel::columnTexts() const {
  QStringList out;
  for (const Row& row : rows_) out << row.text->text();
  return out;
}

QLineEdit* DesktopAddExcel::columnEditor(int position) const {
  return qobject_cast<QLineEdit*>(rows_.value(position).field->editor());
}

QToolButton* DesktopAddExcel::deleteButton(int position) const {
  return rows_.value(position).remove;
}

// The checks run in order. First, a failed name stops everything. Next, the first column whose
// trimmed name is refused sets "Column n: …" with a 1-based n. Last, at least one non-blank column
// is required.
bool DesktopAddExcel::checkOwnInputs(bool nameFailed) {
  // An empty or refused title ends the check.
  if (nameFailed) return false;
  // A column name follows the rule of every name the user gives.
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (const std::optional<QString> refusal =
            record_rules::columnNameRefusal(rows_[i].text->text().trimmed())) {
      setGeneralMessage(QStringLiteral("Column %1: %2").arg(i + 1).arg(*refusal));
      return false;
    }
  }
  for (const Row& row : rows_)
    if (!row.text->text().trimmed().isEmpty()) return true;
  setGeneralMessage(QStringLiteral("Please enter at least one column name"));
  return false;
}

// The column texts go into the draft untrimmed and in row order, blank rows included.
record_save::Draft DesktopAddExcel::draft() const {
  record_save::Draft d;
  d.name = nameInput()->text();
  d.columns = columnTexts();
  return d;
}

}  // namespace vexo
