/*
 * Builds and runs the patient entry form. The constructor copies the optional record into fields.
 * build() lays out a scrolling column of inputs above a fixed footer that holds the general
 * message and the submit button; the close button and spinner float over both and are placed by
 * resizeEvent. Each input checks itself while typing and clears the general message. submit()
 * reruns every check through _validateForm, gathers a record_save::Draft and awaits an add or an
 * edit. Each coroutine holds a QPointer to the form and stops once the form has gone.
 */
#include "view/entry/desktop_add_patients.h"

#include <ui_engine/ui_app.h>

#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/catalog_store.h"
#include "controller/drive_provider.h"
#include "controller/record_save.h"
#include "controls/button_looks.h"
#include "controls/custom_drop_down_with_search.h"
#include "controls/date_picker.h"
#include "controls/dialog_parts.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "services/storage/image_upload.h"
#include "utils/app_stores.h"
#include "utils/log.h"
#include "utils/record_rules.h"
#include "view/entry/date_box.h"
#include "view/entry/entry_avatar.h"
#include "view/entry/entry_dialog.h"
#include "view/entry/labelled_input.h"
#include "view/entry/message_label.h"
#include "view/routes.h"

namespace vexo {

namespace {

// Shared by the name, phone and age inputs and by every inputBlock, so all controls line up in one
// centred column.
constexpr int kInputWidth = 280;

// Passed to the picker as a function rather than a list, so the picker reads the catalogue when it
// calls it instead of keeping a copy taken at build time.
QList<Disease> diseaseChoices() { return CatalogStore::shared().diseaseChoices(); }

// A block of one control and its message, `kInputWidth` wide.
QWidget* inputBlock(QWidget* control, MessageLabel* message) {
  // The message, when given, sits under the control in the same fixed-width block; a null message
  // gives a block holding the control alone.
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(control);
  if (message) column->addWidget(message);
  block->setFixedWidth(kInputWidth);
  return block;
}

}  // namespace

// A function-local static built once and shared; its order sets the combo box indices that build
// and chooseSex map back to text.
const QStringList& DesktopAddPatients::sexChoices() {
  static const QStringList choices{QStringLiteral("Male"), QStringLiteral("Female"),
                                   QStringLiteral("Other")};
  return choices;
}

// One static slot shared by every form. An empty function, the default, makes uploadAvatar use
// image_upload::uploadProfile; once a test sets it, every later upload uses it until it is reset.
DesktopAddPatients::AvatarUpload& DesktopAddPatients::avatarUploadForTest() {
  static AvatarUpload upload;
  return upload;
}

// pickedDate_ starts at today so the picker opens there for a new record, while dateText_ stays
// empty until a date is picked.
DesktopAddPatients::DesktopAddPatients(std::optional<ListPatientsResponseDatum> record,
                                       QWidget* parent)
    : QWidget(parent), record_(std::move(record)), pickedDate_(QDate::currentDate()) {
  setObjectName(QStringLiteral("DesktopAddPatients"));
  // The stored values go into fields before build(), because build reads disease_, dateText_ and
  // sex_ to fill the picker, the date box and the sex box.
  if (record_) {
    avatarUrl_ = record_->avatarUrl.value_or(QString());
    sex_ = record_->sex;
    disease_ = record_->disease;
    dateText_ = record_->dateOfRegistration.value_or(QString());
  }
  build();
  // Texts are set after build() because the inputs exist only then.
  if (record_) {
    name_->setText(record_->nameOfPatient.value_or(QString()));
    phone_->setText(record_->phoneOfPatient.value_or(QString()));
    age_->setText(record_->age ? QString::number(*record_->age) : QString());
  }
  // The avatar gets the name along with the url; onNameChanged repeats this on each edit, so it
  // always has the current name.
  avatar_->setUrl(avatarUrl_, name_->text());
  log(lcUi(), QStringLiteral("Selected selectedGender: ") + sex_.value_or(QStringLiteral("null")));

  // The disease choice follows the catalogue's choices; they reload now.
  if (AppStores::instance().provided<DriveProvider>()) {
    // This form is the context object, so the connection ends with it; the null check covers a
    // signal arriving before the picker exists.
    connect(&CatalogStore::shared(), &CatalogStore::changed, this, [this] {
      if (diseasePicker_) diseasePicker_->update();
    });
    // The reload comes after the connect, so a change signalled by this reload still reaches the
    // picker.
    record_save::reloadDiseases();
  }
}

DesktopAddPatients::~DesktopAddPatients() = default;

void DesktopAddPatients::build() {
  // The scroll area takes all spare height (stretch 1) and the footer sits below it, so only the
  // inputs scroll.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("patientFormBody"));
  body->setAutoFillBackground(true);
  // The same white palette is reused for the footer, so body and footer match.
  QPalette pal = body->palette();
  pal.setColor(QPalette::Window, palette::white);
  body->setPalette(pal);
  // With the viewport not filling, the white body is what shows behind the inputs.
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 18, 24, 18);
  column->setSpacing(8);

  // record_ is already set here, so isEditMode() picks the right title.
  title_ =
      new QLabel(isEditMode() ? QStringLiteral("Update Patient") : QStringLiteral("Add Patient"));
  title_->setObjectName(QStringLiteral("formTitle"));
  title_->setFont(text_styles::headline());
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textStrong}));
  column->addWidget(title_, 0, Qt::AlignHCenter);

  avatar_ = new EntryAvatar;
  connect(avatar_, &EntryAvatar::editRequested, this, [this] { uploadAvatar(); });
  column->addWidget(avatar_, 0, Qt::AlignHCenter);

  // Every message under an input keeps its room, shown or not: the inputs
  // never move while the doctor types.
  name_ = new LabelledInput({.hint = QStringLiteral("Name Of Patient"),
                             .onChanged = [this](const QString& t) { onNameChanged(t); },
                             .reservedMessageLines = 2});
  name_->setObjectName(QStringLiteral("nameInput"));
  name_->setFixedWidth(kInputWidth);
  column->addWidget(name_, 0, Qt::AlignHCenter);

  phone_ = new LabelledInput({.hint = QStringLiteral("Phone No of Patient"),
                              .onChanged = [this](const QString& t) { onPhoneChanged(t); },
                              .reservedMessageLines = 2});
  phone_->setObjectName(QStringLiteral("phoneInput"));
  phone_->setFixedWidth(kInputWidth);
  column->addWidget(phone_, 0, Qt::AlignHCenter);

  // The picker takes the choices function, the current disease_ (the record's or none), a callback
  // for a pick and one that opens the add-disease dialog.
  diseasePicker_ = new CustomDropDownWithSearch(
      diseaseChoices, disease_, [this](const Disease& d) { chooseDisease(d); },
      [this] { desktopAddDiseasesDialog(); });
  diseasePicker_->setObjectName(QStringLiteral("diseasePicker"));
  diseaseMessage_ = new MessageLabel(false);
  // One reserved line keeps the block's height fixed whether or not a message shows.
  diseaseMessage_->reserveLines(1);
  diseaseMessage_->setObjectName(QStringLiteral("diseaseMessage"));
  column->addWidget(inputBlock(diseasePicker_, diseaseMessage_), 0, Qt::AlignHCenter);

  // Shows the record's stored text, or nothing for a new record.
  dateBox_ = new DateBox(QStringLiteral("Date of Registration"), false);
  dateBox_->setDateText(dateText_);
  connect(dateBox_, &DateBox::clicked, this, [this] { _selectDate(); });
  dateMessage_ = new MessageLabel(false);
  dateMessage_->reserveLines(1);
  dateMessage_->setObjectName(QStringLiteral("dateMessage"));
  column->addWidget(inputBlock(dateBox_, dateMessage_), 0, Qt::AlignHCenter);

  age_ = new LabelledInput({.hint = QStringLiteral("Age"),
                            .keyboardType = CustomTextfield::KeyboardType::number,
                            .onChanged = [this](const QString& t) { onAgeChanged(t); },
                            .reservedMessageLines = 1});
  age_->setObjectName(QStringLiteral("ageInput"));
  age_->setFixedWidth(kInputWidth);
  column->addWidget(age_, 0, Qt::AlignHCenter);

  sexBox_ = new QComboBox;
  sexBox_->setObjectName(QStringLiteral("sexBox"));
  sexBox_->addItems(sexChoices());
  sexBox_->setPlaceholderText(QStringLiteral("Sex"));
  // indexOf gives -1 both for no sex and for an unlisted one, leaving the placeholder shown. For
  // example, a stored "Other" gives index 2, while a stored "unknown" gives -1 and the next line
  // shows it as the placeholder.
  sexBox_->setCurrentIndex(sex_ ? int(sexChoices().indexOf(*sex_)) : -1);
  // A stored sex outside the choices still shows.
  if (sex_ && sexBox_->currentIndex() < 0) sexBox_->setPlaceholderText(*sex_);
  QPalette sexColors = sexBox_->palette();
  // The placeholder is coloured as a hint, so it does not read as a chosen value.
  sexColors.setColor(QPalette::PlaceholderText, palette::hintGray);
  sexBox_->setPalette(sexColors);
  sexBox_->setFixedHeight(48);
  sexBox_->setCursor(Qt::PointingHandCursor);
  sexBox_->setFont(text_styles::fieldValue());
  sexBox_->setStyleSheet(palette::sheet(QStringLiteral(
      "QComboBox { background: @white; color: @gray800; border: 1.5px solid @lineGray; "
      "border-radius: 8px; padding: 0 14px; margin: 0 5px; }"
      "QComboBox::drop-down { border: none; width: 28px; }")));
  // activated fires on a user's choice, not on setCurrentIndex from code; value() gives an empty
  // string for an index outside the list.
  connect(sexBox_, &QComboBox::activated, this,
          [this](int index) { chooseSex(sexChoices().value(index)); });
  sexMessage_ = new MessageLabel(false);
  sexMessage_->reserveLines(1);
  sexMessage_->setObjectName(QStringLiteral("sexMessage"));
  column->addWidget(inputBlock(sexBox_, sexMessage_), 0, Qt::AlignHCenter);

  // When the dialog is taller than the inputs, the stretch keeps them at the top.
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // The general message and the button stay under the inputs, in view
  // however short the dialog is: only the inputs scroll.
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("patientFormFooter"));
  footer->setAutoFillBackground(true);
  footer->setPalette(pal);
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(24, 4, 24, 16);
  footerColumn->setSpacing(6);
  general_ = new MessageLabel(true);
  general_->setObjectName(QStringLiteral("generalMessage"));
  footerColumn->addWidget(general_);
  // The label follows the edit mode, as the title does.
  submit_ =
      new KitButton(button_looks::filled(palette::black, palette::white, 230, 48, 30,
                                         text_styles::filledButton()),
                    isEditMode() ? QStringLiteral("Update Patient") : QStringLiteral("Add Patient"),
                    {}, [this] { submit(); });
  submit_->setObjectName(QStringLiteral("submitButton"));
  footerColumn->addWidget(submit_, 0, Qt::AlignHCenter);
  outer->addWidget(footer);

  // A visible way out, as the other record forms have.
  close_ = dialog_parts::closeButton(this);
  close_->setObjectName(QStringLiteral("entryClose"));
  // While a save is awaited, the click is ignored and the form stays open.
  connect(close_, &QToolButton::clicked, this, [this] {
    if (!busy_) entry_dialog::close(this);
  });

  // The spinner is a child outside every layout: it is hidden until setBusy(true) and placed by
  // resizeEvent.
  spinner_ = new Spinner(44, palette::black, 3.5, this);
  spinner_->setObjectName(QStringLiteral("busySpinner"));
  spinner_->hide();
}

// The close button and spinner are in no layout, so each resize places them again. The spinner is
// centred: at width 490 with a 44-wide spinner, x is 223. The close button sits 10 px from the
// top-right corner, and raise keeps it above the scroll area and footer.
void DesktopAddPatients::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  close_->move(width() - close_->width() - 10, 10);
  close_->raise();
}

QSize DesktopAddPatients::sizeHint() const { return QSize(490, 700); }

void DesktopAddPatients::keyPressEvent(QKeyEvent* event) {
  // Escape while typing keeps the form and what was typed (it would
  // otherwise reach the dialog's barrier and close it); a click beside the
  // dialog still closes it.
  if (event->key() == Qt::Key_Escape) {
    // Accepting the event stops it from reaching the parent.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Paints the whole widget white beneath the white scroll body and footer.
void DesktopAddPatients::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::white);
}

// Maps an input's name to its current message; an unknown name gives nullopt.
std::optional<QString> DesktopAddPatients::message(const QString& input) const {
  if (input == QLatin1String("name")) return name_->message();
  if (input == QLatin1String("phone")) return phone_->message();
  if (input == QLatin1String("age")) return age_->message();
  if (input == QLatin1String("disease")) return diseaseMessage_->message();
  if (input == QLatin1String("date")) return dateMessage_->message();
  if (input == QLatin1String("sex")) return sexMessage_->message();
  if (input == QLatin1String("general")) return general_->message();
  return std::nullopt;
}

void DesktopAddPatients::setMessage(MessageLabel* label, const std::optional<QString>& message) {
  label->setMessage(message);
}

// busy_ blocks a second submit and the close button; the spinner is raised over the inputs.
void DesktopAddPatients::setBusy(bool busy) {
  busy_ = busy;
  submit_->setEnabled(!busy);
  spinner_->setVisible(busy);
  spinner_->raise();
}

// ---- Checks while typing ------------------------------------------------------------

void DesktopAddPatients::onNameChanged(const QString& text) {
  // An empty name gets its own message; otherwise nameRefusal's result, a message or none, is
  // shown as is.
  if (text.isEmpty())
    name_->setMessage(QStringLiteral("Please enter Patient Name"));
  else
    name_->setMessage(record_rules::nameRefusal(text));
  // Any edit clears the general message, so the last save error goes away once the doctor changes
  // something.
  general_->setMessage(std::nullopt);
  avatar_->setUrl(avatarUrl_, text);
}

void DesktopAddPatients::onPhoneChanged(const QString& text) {
  // While typing, only the length counts: "12345" shows the long message and any 10 characters
  // clear it.
  if (text.isEmpty())
    phone_->setMessage(QStringLiteral("Please enter phone number"));
  else if (text.size() == 10)
    phone_->setMessage(std::nullopt);
  else
    phone_->setMessage(
        QStringLiteral("Phone number should be 10 digits \nand should not start with 0"));
  general_->setMessage(std::nullopt);
}

void DesktopAddPatients::onAgeChanged(const QString& text) {
  // wholeNumber gives none for text that is not a whole number. "" asks for an age, "42" clears
  // the message and "150" shows the limit. "4a" returns early, leaving every message as it was and
  // logging nothing.
  const std::optional<qint64> age = record_rules::wholeNumber(text);
  if (text.isEmpty())
    age_->setMessage(QStringLiteral("Please enter age"));
  else if (age && *age <= 100)
    age_->setMessage(std::nullopt);
  else if (age)
    age_->setMessage(QStringLiteral("Age should be less than 100"));
  else
    return;  // no whole number: no message changes
  general_->setMessage(std::nullopt);
  log(lcUi(), QStringLiteral("Age: ") + (age ? QString::number(*age) : QStringLiteral("null")));
}

void DesktopAddPatients::chooseDisease(const Disease& disease) {
  // The picker is also told the selection, so a call from code (a test) shows the same as a pick
  // in the control.
  disease_ = disease;
  diseasePicker_->setSelected(disease);
  diseaseMessage_->setMessage(std::nullopt);
  log(lcUi(), QStringLiteral("selectedDiseases: ") +
                  (disease.id ? QString::number(*disease.id) : QStringLiteral("null")));
}

void DesktopAddPatients::chooseSex(const QString& sex) {
  sex_ = sex;
  // An unlisted sex leaves the box as it is but is still stored in sex_; an empty string is
  // treated as missing at submit.
  const int index = int(sexChoices().indexOf(sex));
  if (index >= 0) sexBox_->setCurrentIndex(index);
  sexMessage_->setMessage(std::nullopt);
  log(lcUi(), QStringLiteral("selectedGender: ") + sex);
}

// ---- Submit check ---------------------------------------------------------------------

bool DesktopAddPatients::_validateForm() {
  // Texts are taken as typed (not trimmed); the first failing row of each
  // input gives its message.
  const QString name = name_->text();
  // none means the name passed; it starts unset and keeps no value from earlier checks.
  std::optional<QString> nameMessage;
  if (name.isEmpty())
    nameMessage = QStringLiteral("Please enter Name");
  else
    nameMessage = record_rules::nameRefusal(name);

  const QString phone = phone_->text();
  std::optional<QString> phoneMessage;
  // At submit, the phone is checked only for emptiness and length.
  if (phone.isEmpty())
    phoneMessage = QStringLiteral("Please enter Phone Number");
  else if (phone.size() != 10)
    phoneMessage = QStringLiteral("Phone number should be 10 digits");

  const QString ageText = age_->text();
  const std::optional<qint64> age = record_rules::wholeNumber(ageText);
  std::optional<QString> ageMessage;
  // Stricter than the typing check: "0" clears the message while typing but fails here (1 to 100),
  // and "101" fails both.
  if (ageText.isEmpty())
    ageMessage = QStringLiteral("Please enter Age");
  else if (!age || *age < 1 || *age > 100)
    ageMessage = QString::fromUtf8("Enter a valid age (1\u2013100)");

  // Date, disease and sex are checked only for presence.
  std::optional<QString> dateMessage;
  if (dateText_.isEmpty()) dateMessage = QStringLiteral("Please enter Date of Registration");
  std::optional<QString> diseaseMessage;
  if (!disease_) diseaseMessage = QStringLiteral("Please select Disease");
  std::optional<QString> sexMessage;
  if (!sex_ || sex_->isEmpty()) sexMessage = QStringLiteral("Please select Sex");

  // All messages are set together: inputs that pass lose earlier messages, and every failing one
  // shows at once.
  name_->setMessage(nameMessage);
  phone_->setMessage(phoneMessage);
  age_->setMessage(ageMessage);
  dateMessage_->setMessage(dateMessage);
  diseaseMessage_->setMessage(diseaseMessage);
  sexMessage_->setMessage(sexMessage);
  return !nameMessage && !phoneMessage && !ageMessage && !dateMessage && !diseaseMessage &&
         !sexMessage;
}

// ---- Date ------------------------------------------------------------------------------

QCoro::Task<void> DesktopAddPatients::_selectDate() {
  // The picker is awaited, and the form may close meanwhile; the QPointer tells whether it still
  // exists.
  QPointer<DesktopAddPatients> self(this);
  const QDate first = firstDate();
  const QDate last = lastDate();
  const QDate initial = pickedDate_;
  const std::optional<QDate> picked =
      co_await date_picker::pick(this, first, last, initial, palette::black);
  // A cancelled or invalid pick leaves the date and its message as they were.
  if (!self || !picked || !picked->isValid()) co_return;
  // The same day again changes nothing, unless no date was set yet.
  if (*picked == pickedDate_ && !dateText_.isEmpty()) co_return;
  // dateText_ is what gets saved; pickedDate_ only sets where the picker opens next.
  pickedDate_ = *picked;
  dateText_ = record_rules::dateText(*picked);
  dateBox_->setDateText(dateText_);
  dateMessage_->setMessage(std::nullopt);
}

// ---- Avatar ----------------------------------------------------------------------------

QCoro::Task<void> DesktopAddPatients::uploadAvatar() {
  QPointer<DesktopAddPatients> self(this);
  // The busy flag and the avatar's busy look last across the await.
  avatarBusy_ = true;
  avatar_->setBusy(true);
  std::optional<QString> url;
  // The test slot is copied, and an empty copy means the real upload is used.
  if (const AvatarUpload upload = avatarUploadForTest()) {
    url = co_await upload();
  } else {
    std::function<void(const std::optional<QString>&)> report;
    url = co_await image_upload::uploadProfile(std::move(report));
  }
  // Stops before touching any widget once the form has gone.
  if (!self) co_return;
  // A cancelled pick or a failed upload keeps the picture shown.
  if (url && !url->isEmpty()) avatarUrl_ = *url;
  avatarBusy_ = false;
  avatar_->setBusy(false);
  avatar_->setUrl(avatarUrl_, name_->text());
  log(lcUi(), QStringLiteral("Loading: false"));
  log(lcUi(), QStringLiteral("Added URL: ") + avatarUrl_);
}

// ---- Diseases --------------------------------------------------------------------------

void DesktopAddPatients::desktopAddDiseasesDialog() {
  // Without a navigator, nothing opens.
  ui::Navigator* navigator = ui::Navigator::of(this);
  if (!navigator) return;
  ui::Route* route = navigator->showDialog(routes::makeDiseaseDialog(std::nullopt), false);
  // Saved or not, the list reloads when the dialog closes (also when this
  // form has gone meanwhile: the choices are the app's).
  connect(route, &ui::Route::finished, route, [] { record_save::reloadDiseases(); });
}

// ---- Save ------------------------------------------------------------------------------

QCoro::Task<void> DesktopAddPatients::submit() {
  // Refuses a second submit while one is awaited.
  if (busy_) co_return;
  // Checks run before setBusy, so a failing form never shows the spinner.
  if (!_validateForm()) co_return;
  setBusy(true);
  general_->setMessage(std::nullopt);

  QPointer<DesktopAddPatients> self(this);
  // The navigator is captured before the await; the toast needs it after the form may have closed.
  QPointer<ui::Navigator> navigator = entry_dialog::navigatorOf(this);
  const bool editing = isEditMode();
  // The draft is a snapshot taken before the await, so typing during the save does not change what
  // is sent. The age passed _validateForm, so it is a whole number from 1 to 100.
  record_save::Draft draft;
  draft.name = name_->text();
  draft.phone = phone_->text();
  draft.disease = disease_;
  draft.dateText = dateText_;
  draft.age = record_rules::wholeNumber(age_->text());
  draft.sex = sex_;
  draft.avatarUrl = avatarUrl_;

  record_save::Outcome outcome;
  if (editing)
    outcome = co_await record_save::editRecord(UseCaseType::doctor, *record_, std::move(draft));
  else
    outcome = co_await record_save::addRecord(UseCaseType::doctor, std::move(draft));
  // Failures are logged before the self check, so they are logged even when the form has gone.
  if (outcome.kind == record_save::Outcome::Kind::failed)
    log(lcUi(), (editing ? QStringLiteral("editPatientsMethod error: ")
                         : QStringLiteral("addPatientsMethod error: ")) +
                    outcome.message);
  // A form closed meanwhile shows nothing and closes nothing.
  if (!self) co_return;
  // Controls are re-enabled before the outcome is shown, so the doctor can correct the form and
  // try again.
  setBusy(false);

  switch (outcome.kind) {
    case record_save::Outcome::Kind::confirmed: {
      // Wait, close the dialog, then the toast over the navigator (which
      // outlives the dialog).
      QTimer timer;
      // The form waits entry_dialog::closeDelayMs() before closing; self is checked again because
      // the form may close during that wait.
      timer.setSingleShot(true);
      timer.start(entry_dialog::closeDelayMs());
      co_await timer;
      if (self) entry_dialog::close(self);
      if (navigator)
        messages::toast(navigator, editing ? QStringLiteral("Patient edited Successfully")
                                           : QStringLiteral("Patient added Successfully"));
      co_return;
    }
    case record_save::Outcome::Kind::nameRefused:
      // A refused name shows its message under the name input.
      name_->setMessage(outcome.message);
      break;
    case record_save::Outcome::Kind::refused:
      general_->setMessage(QStringLiteral("Error"));
      break;
    case record_save::Outcome::Kind::failed:
      // A failed edit shows only "Error"; a failed add also shows the outcome's message.
      general_->setMessage(editing ? QStringLiteral("Error")
                                   : QStringLiteral("Error: ") + outcome.message);
      break;
  }
}

}  // namespace vexo
