#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/disease.h"
#include "model/patient_records.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace vexo {

class KitButton;
class CustomDropDownWithSearch;
class DateBox;
class EntryAvatar;
class LabelledInput;
class MessageLabel;
class Spinner;

// Adds a patient record (no record) or edits one: avatar, name, phone,
// disease, date of registration, age and sex. Shown by its callers in a
// dialog 490 wide and up to 700 high (less in a shorter window: the inputs
// scroll, the button stays in view); it closes that dialog itself after a
// confirmed save, and its close button closes it unsaved.
class DesktopAddPatients : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopAddPatients(std::optional<ListPatientsResponseDatum> record = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddPatients() override;

  // The picker's range.
  static QDate firstDate() { return QDate(2000, 8, 1); }
  static QDate lastDate() { return QDate(2101, 1, 1); }
  static const QStringList& sexChoices();

  // Picks an image and stores it, giving its address (none when cancelled or
  // failed). Tests put their own; empty: image_upload::uploadProfile.
  using AvatarUpload = std::function<QCoro::Task<std::optional<QString>>()>;
  static AvatarUpload& avatarUploadForTest();

  bool isEditMode() const { return record_.has_value(); }
  bool isBusy() const { return busy_; }
  bool isAvatarBusy() const { return avatarBusy_; }
  const QString& avatarUrl() const { return avatarUrl_; }
  const std::optional<Disease>& selectedDisease() const { return disease_; }
  const QDate& pickedDate() const { return pickedDate_; }
  const QString& dateText() const { return dateText_; }

  // The messages: "name", "phone", "disease", "date", "age", "sex", "general".
  std::optional<QString> message(const QString& input) const;

  // ---- Parts (tests and the screenshots) ---------------------------------------------
  QLabel* titleLabel() const { return title_; }
  EntryAvatar* avatar() const { return avatar_; }
  LabelledInput* nameInput() const { return name_; }
  LabelledInput* phoneInput() const { return phone_; }
  LabelledInput* ageInput() const { return age_; }
  CustomDropDownWithSearch* diseasePicker() const { return diseasePicker_; }
  DateBox* dateBox() const { return dateBox_; }
  QComboBox* sexBox() const { return sexBox_; }
  KitButton* submitButton() const { return submit_; }
  QToolButton* closeButton() const { return close_; }

  QSize sizeHint() const override;

  // ---- Actions -------------------------------------------------------------------------
  // The submit check: sets every input's message; true when all pass.
  bool _validateForm();
  QCoro::Task<void> _selectDate();
  // The button's action.
  QCoro::Task<void> submit();
  QCoro::Task<void> uploadAvatar();
  // Opens the add-disease dialog; the diseases reload when it closes.
  void desktopAddDiseasesDialog();
  // A disease or sex chosen (as the controls do).
  void chooseDisease(const Disease& disease);
  void chooseSex(const QString& sex);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void setBusy(bool busy);
  void setMessage(MessageLabel* label, const std::optional<QString>& message);
  void onNameChanged(const QString& text);
  void onPhoneChanged(const QString& text);
  void onAgeChanged(const QString& text);

  std::optional<ListPatientsResponseDatum> record_;
  bool busy_ = false;
  bool avatarBusy_ = false;
  QString avatarUrl_;
  std::optional<Disease> disease_;
  std::optional<QString> sex_;
  QDate pickedDate_;
  QString dateText_;

  QLabel* title_ = nullptr;
  EntryAvatar* avatar_ = nullptr;
  LabelledInput* name_ = nullptr;
  LabelledInput* phone_ = nullptr;
  LabelledInput* age_ = nullptr;
  CustomDropDownWithSearch* diseasePicker_ = nullptr;
  MessageLabel* diseaseMessage_ = nullptr;
  DateBox* dateBox_ = nullptr;
  MessageLabel* dateMessage_ = nullptr;
  QComboBox* sexBox_ = nullptr;
  MessageLabel* sexMessage_ = nullptr;
  MessageLabel* general_ = nullptr;
  KitButton* submit_ = nullptr;
  QToolButton* close_ = nullptr;
  Spinner* spinner_ = nullptr;
};

}  // namespace vexo
