/*
 * An event entry form built on ShortEntryForm. The constructor passes the event texts, the use
 * case and a size of 490 by 650, and build's callback adds a description input and a date box
 * under the shared inputs. Record values load after build, since the widgets exist only then. The
 * date is the only input checked here, and draft() carries name, description, date text and avatar
 * url. The record's phone field holds the description both when loading and when saving.
 */
#include "view/entry/desktop_add_personal_photos.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "controls/date_picker.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/log.h"
#include "utils/record_rules.h"
#include "view/entry/date_box.h"
#include "view/entry/labelled_input.h"
#include "view/entry/message_label.h"

namespace vexo {

namespace {
// Every title, label, message and toast wording the shared form shows for events.
ShortEntryForm::Texts eventTexts() {
  return {.addTitle = QStringLiteral("Add Event"),
          .editTitle = QStringLiteral("Edit Event"),
          .addButton = QStringLiteral("Add Event"),
          .editButton = QStringLiteral("Update Event"),
          .nameLabel = QStringLiteral("Event Name"),
          .nameHint = QStringLiteral("Enter event name"),
          .emptyName = QStringLiteral("Please enter Event Name"),
          .addToast = QStringLiteral("Event added successfully"),
          .addFailure = QStringLiteral("Error adding event"),
          .editToast = QStringLiteral("Event updated successfully"),
          .editFailure = QStringLiteral("Error updating event"),
          .printPrefix = QStringLiteral("Error saving event: ")};
}
}  // namespace

// eventDate_ starts at today, where the picker opens for a new event.
DesktopAddPersonalPhotos::DesktopAddPersonalPhotos(std::optional<ListPatientsResponseDatum> record,
                                                   QWidget* parent)
    : ShortEntryForm(UseCaseType::personalPhotos, std::move(record), eventTexts(), QSize(490, 650),
                     parent),
      eventDate_(QDate::currentDate()) {
  setObjectName(QStringLiteral("DesktopAddPersonalPhotos"));
  // The callback receives the column from build and adds this form's own inputs to it.
  build([this](QVBoxLayout* column) {
    description_ = new LabelledInput(
        {.label = QStringLiteral("Description (Optional)"),
         .hint = QStringLiteral("Enter description"),
         .maxLines = 3,
         .onChanged = [this](const QString&) { setGeneralMessage(std::nullopt); }});
    description_->setObjectName(QStringLiteral("descriptionInput"));
    column->addWidget(description_);

    auto* dateColumn = new QVBoxLayout;
    dateColumn->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Event Date"));
    label->setFont(text_styles::buttonLabel());
    label->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textStrong}));
    dateColumn->addWidget(label);
    dateBox_ = new DateBox(QStringLiteral("Select event date"), true);
    connect(dateBox_, &DateBox::clicked, this, [this] { _selectDate(); });
    dateColumn->addWidget(dateBox_);
    dateMessage_ = new MessageLabel(false);
    dateMessage_->setObjectName(QStringLiteral("dateMessage"));
    dateColumn->addWidget(dateMessage_);
    column->addLayout(dateColumn);
  });

  if (const auto& r = this->record()) {
    nameInput()->setText(r->nameOfPatient.value_or(QString()));
    // The description is read from the record's phone field, matching where draft() stores it.
    description_->setText(r->phoneOfPatient.value_or(QString()));
    dateText_ = r->dateOfRegistration.value_or(QString());
    avatarUrl_ = r->avatarUrl.value_or(QString());
    // The picker opens at the record's own date when its text reads as one.
    if (!dateText_.isEmpty()) {
      QString error;
      // A failed parse leaves eventDate_ at today; it is logged only when an error text came back.
      if (const std::optional<QDate> date = record_rules::parseDateText(dateText_, &error))
        eventDate_ = *date;
      else if (!error.isEmpty())
        log(lcUi(), QStringLiteral("Error parsing date: ") + error);
    }
  }
  // Runs with or without a record, so a new event shows an empty date box.
  dateBox_->setDateText(dateText_);
}

const std::optional<QString>& DesktopAddPersonalPhotos::dateMessage() const {
  return dateMessage_->message();
}

// Keeps the message and the box's error look in step: any message marks the box, and none clears
// it.
void DesktopAddPersonalPhotos::setDateMessage(const std::optional<QString>& message) {
  dateMessage_->setMessage(message);
  dateBox_->setError(message.has_value());
}

// Works like the patient form's picker, in the primary colour and starting at eventDate_.
QCoro::Task<void> DesktopAddPersonalPhotos::_selectDate() {
  QPointer<DesktopAddPersonalPhotos> self(this);
  const QDate first = firstDate();
  const QDate last = lastDate();
  const QDate initial = eventDate_;
  const std::optional<QDate> picked =
      co_await date_picker::pick(this, first, last, initial, palette::primary);
  if (!self || !picked || !picked->isValid()) co_return;
  // The same day again changes nothing, unless no date was set yet.
  if (*picked == eventDate_ && !dateText_.isEmpty()) co_return;
  eventDate_ = *picked;
  dateText_ = record_rules::dateText(*picked);
  dateBox_->setDateText(dateText_);
  setDateMessage(std::nullopt);
}

// Both messages can show at once.
bool DesktopAddPersonalPhotos::checkOwnInputs(bool) {
  // The name's result is ignored here; this fails only for an empty date. The message clears on a
  // pick or through clearOwnMessages.
  if (!dateText_.isEmpty()) return true;
  setDateMessage(QStringLiteral("Please enter Event Date"));
  return false;
}

void DesktopAddPersonalPhotos::clearOwnMessages() { setDateMessage(std::nullopt); }

// The phone field carries the description; disease, age and sex are left unset.
record_save::Draft DesktopAddPersonalPhotos::draft() const {
  record_save::Draft d;
  d.name = nameInput()->text();
  d.phone = description_->text();
  d.dateText = dateText_;
  d.avatarUrl = avatarUrl_;
  return d;
}

}  // namespace vexo
