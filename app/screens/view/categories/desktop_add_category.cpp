/*
 * Add-or-update dialog of a category built on NameDialog. textsFor sets its texts from whether a
 * category was given, and open shows it through ask and ends once it closes. save calls the
 * catalogue store's edit request when a category is held and its add request otherwise, sending
 * the typed name. A request that throws is logged and gives no reply.
 */
#include "view/categories/desktop_add_category.h"

#include "controller/catalog_store.h"
#include "controls/ask.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

namespace {

NameDialogTexts textsFor(const std::optional<CategoryData>& category) {
  NameDialogTexts texts;
  texts.objectName = QStringLiteral("DesktopAddCategory");
  texts.title = category ? QStringLiteral("Update Category") : QStringLiteral("Add Category");
  texts.inputName = QStringLiteral("categoryName");
  texts.hint = QStringLiteral("Enter Diseases Name");
  // The field starts empty in both modes.
  texts.submitText = category ? QStringLiteral("Update") : QStringLiteral("Add");
  texts.errorName = QStringLiteral("categoryNameError");
  texts.spinnerName = QStringLiteral("categorySpinner");
  texts.typedEmptyError = QStringLiteral("Please enter Category Name");
  texts.submitEmptyError = QStringLiteral("Please enter category title");
  texts.logLine = QStringLiteral("Hit Update Category API");
  texts.submitOnReturn = true;
  return texts;
}

}  // namespace

DesktopAddCategory::DesktopAddCategory(std::optional<CategoryData> category, QWidget* parent)
    : NameDialog(textsFor(category), parent), category_(std::move(category)) {}

DesktopAddCategory::~DesktopAddCategory() = default;

QCoro::Task<void> DesktopAddCategory::open(QWidget* context, std::optional<CategoryData> category) {
  co_await ask(context, new DesktopAddCategory(std::move(category)), false);
}

QCoro::Task<std::optional<Meta>> DesktopAddCategory::save(QString text) {
  // The dialog may be gone when the reply comes: nothing of it is read after.
  const bool editing = category_.has_value();
  CatalogStore& catalog = AppStores::instance().get<CatalogStore>();
  try {
    // Editing sends the stored id with the name; adding sends only the name.
    if (editing) co_return co_await catalog.editCategory(category_->id, text);
    co_return co_await catalog.addCategory(text);
  } catch (const std::exception& e) {
    log(lcUi(), (editing ? QStringLiteral("editCategory failed: ")
                         : QStringLiteral("addCategory failed: ")) +
                    describeFailure(e));
  }
  // Reached only after a caught failure: no reply is given back.
  co_return std::nullopt;
}

}  // namespace vexo
