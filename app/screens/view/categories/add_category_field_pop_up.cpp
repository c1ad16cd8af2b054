/*
 * Builds the dialog for a category field on top of NameDialog. textsFor chooses every text from
 * whether a field was given, and save sends the typed title to the catalogue store's edit request.
 * open creates the dialog and awaits ask, ending once the dialog is closed. Without a field,
 * canSave is off, a notice replaces the action, and save sends nothing.
 */
#include "view/categories/add_category_field_pop_up.h"

#include "controller/catalog_store.h"
#include "controls/ask.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

namespace {

NameDialogTexts textsFor(const std::optional<CategoryField>& field) {
  NameDialogTexts texts;
  texts.objectName = QStringLiteral("AddCategoryFieldPopUp");
  texts.title =
      field ? QStringLiteral("Update Category Field") : QStringLiteral("Add Category Field");
  texts.inputName = QStringLiteral("fieldName");
  texts.hint = QStringLiteral("Enter Field Name");
  // Update mode starts with the field's title, or empty when the title is missing; add mode always
  // starts empty.
  texts.initialText = field ? field->title.value_or(QString()) : QString();
  texts.submitText = field ? QStringLiteral("Update") : QStringLiteral("Add");
  texts.errorName = QStringLiteral("fieldNameError");
  texts.spinnerName = QStringLiteral("fieldSpinner");
  texts.typedEmptyError = QStringLiteral("Please enter Field Name");
  texts.submitEmptyError = QStringLiteral("Please enter field title");
  texts.logLine = QStringLiteral("Hit Update Disease API");
  texts.submitOnReturn = true;
  // No request creates a field: the add mode cannot be submitted.
  texts.canSave = field.has_value();
  // Only add mode shows the notice, so the update dialog has no notice widget.
  if (!field) {
    texts.notice = AddCategoryFieldPopUp::addUnavailableText();
    texts.noticeName = QStringLiteral("fieldAddNotice");
  }
  return texts;
}

}  // namespace

QString AddCategoryFieldPopUp::addUnavailableText() {
  return QStringLiteral("Adding a field is not available yet.");
}

AddCategoryFieldPopUp::AddCategoryFieldPopUp(std::optional<CategoryField> field, QWidget* parent)
    : NameDialog(textsFor(field), parent), field_(std::move(field)) {}

AddCategoryFieldPopUp::~AddCategoryFieldPopUp() = default;

QCoro::Task<void> AddCategoryFieldPopUp::open(QWidget* context,
                                              std::optional<CategoryField> field) {
  co_await ask(context, new AddCategoryFieldPopUp(std::move(field)), false);
}

QCoro::Task<std::optional<Meta>> AddCategoryFieldPopUp::save(QString text) {
  // Add mode gives no reply, which only matters if submission got past the disabled button.
  if (!field_) co_return std::nullopt;
  CatalogStore& catalog = AppStores::instance().get<CatalogStore>();
  try {
    // The field keeps its stored id; only the title changes.
    co_return co_await catalog.editField(field_->id, text);
  } catch (const std::exception& e) {
    // The dialog stays busy; "Cancel" closes it.
    log(lcUi(), QStringLiteral("editCategoryField failed: ") + describeFailure(e));
  }
  // Reached only after a caught failure, which has been logged: no reply is given back.
  co_return std::nullopt;
}

}  // namespace vexo
