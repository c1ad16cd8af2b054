/*
 * Builds the research form on ShortEntryForm with fixed texts, a 490 by 400 box and no inputs
 * beyond the name. When editing, it fills the name from the record and keeps the record's avatar
 * URL. draft() then hands that URL back unchanged, next to the typed name.
 */
#include "view/entry/desktop_add_research.h"

#include "view/entry/labelled_input.h"

namespace vexo {

namespace {
ShortEntryForm::Texts researchTexts() {
  return {.addTitle = QStringLiteral("Add Research"),
          .editTitle = QStringLiteral("Edit Research"),
          .addButton = QStringLiteral("Add Research"),
          .editButton = QStringLiteral("Update Research"),
          .nameLabel = QStringLiteral("Research Title"),
          .nameHint = QStringLiteral("Enter research title"),
          .emptyName = QStringLiteral("Please enter Research Title"),
          .addToast = QStringLiteral("Research added successfully"),
          .addFailure = QStringLiteral("Error adding research"),
          .editToast = QStringLiteral("Research updated successfully"),
          .editFailure = QStringLiteral("Error updating research"),
          .printPrefix = QStringLiteral("Error saving research: ")};
}
}  // namespace

DesktopAddResearch::DesktopAddResearch(std::optional<ListPatientsResponseDatum> record,
                                       QWidget* parent)
    : ShortEntryForm(UseCaseType::research, std::move(record), researchTexts(), QSize(490, 400),
                     parent) {
  setObjectName(QStringLiteral("DesktopAddResearch"));
  // The empty callback adds nothing, so the column holds only the name input and the general
  // message.
  build([](QVBoxLayout*) {});
  // This must come after build(), because nameInput() is null until build() makes the input.
  if (const auto& r = this->record()) {
    nameInput()->setText(r->nameOfPatient.value_or(QString()));
    avatarUrl_ = r->avatarUrl.value_or(QString());
  }
}

// Only the name and the avatar URL are set; every other Draft field keeps its default. A new note
// sends an empty URL.
record_save::Draft DesktopAddResearch::draft() const {
  record_save::Draft d;
  d.name = nameInput()->text();
  d.avatarUrl = avatarUrl_;
  return d;
}

}  // namespace vexo
