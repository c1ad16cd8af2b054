/*
 * Gives the shared name dialog the texts for adding or updating one disease, and saves the typed
 * name through the catalog store. With a disease present the dialog is in update mode, starts with
 * that disease's title and sends an edit; without one it sends an add.
 */
#include "view/diseases/desktop_add_diseases.h"

#include "controller/catalog_store.h"
#include "controls/ask.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/routes.h"

namespace vexo {

namespace {

NameDialogTexts textsFor(const std::optional<Disease>& disease) {
  const QString enterName = QStringLiteral("Please enter Disease Name");
  NameDialogTexts texts;
  texts.objectName = QStringLiteral("DesktopAddDiseases");
  texts.title = disease ? QStringLiteral("Update Diseases") : QStringLiteral("Add Diseases");
  texts.inputName = QStringLiteral("diseaseName");
  texts.hint = QStringLiteral("Enter Diseases Name");
  // In update mode the field starts with the disease's title, or is left empty when the disease
  // has none.
  texts.initialText = disease ? disease->title.value_or(QString()) : QString();
  texts.submitText = disease ? QStringLiteral("Update") : QStringLiteral("Add");
  texts.errorName = QStringLiteral("diseaseNameError");
  texts.spinnerName = QStringLiteral("diseaseSpinner");
  // Typing an empty name and submitting an empty name both show the same message.
  texts.typedEmptyError = enterName;
  texts.submitEmptyError = enterName;
  texts.logLine = QStringLiteral("Hit Update Disease API");
  return texts;
}

}  // namespace

DesktopAddDiseases::DesktopAddDiseases(std::optional<Disease> disease, QWidget* parent)
    : NameDialog(textsFor(disease), parent), disease_(std::move(disease)) {}

DesktopAddDiseases::~DesktopAddDiseases() = default;

QCoro::Task<void> DesktopAddDiseases::open(QWidget* context, std::optional<Disease> disease) {
  co_await ask(context, routes::makeDiseaseDialog(std::move(disease)), false);
}

QCoro::Task<std::optional<Meta>> DesktopAddDiseases::save(QString text) {
  // The dialog may be gone when the reply comes: nothing of it is read after.
  const bool editing = disease_.has_value();
  CatalogStore& catalog = AppStores::instance().get<CatalogStore>();
  try {
    // The id is evaluated before the suspension; a disease without an id is edited as id 0.
    if (editing) co_return co_await catalog.editDisease(disease_->id.value_or(0), text);
    co_return co_await catalog.addDisease(text);
  } catch (const std::exception& e) {
    log(lcUi(), (editing ? QStringLiteral("editDiseases failed: ")
                         : QStringLiteral("addDiseases failed: ")) +
                    describeFailure(e));
  }
  // A failed call is only logged; returning no Meta is how the failure reaches NameDialog.
  co_return std::nullopt;
}

}  // namespace vexo
