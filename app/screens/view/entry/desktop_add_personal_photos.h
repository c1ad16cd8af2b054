#pragma once

#include <QDate>

#include "view/entry/short_entry_form.h"

namespace vexo {

class DateBox;
class MessageLabel;

// Adds a photo event (no record) or edits one: an event name, an optional
// description and the event's date from the date picker.
class DesktopAddPersonalPhotos : public ShortEntryForm {
  Q_OBJECT
 public:
  explicit DesktopAddPersonalPhotos(std::optional<ListPatientsResponseDatum> record = std::nullopt,
                                    QWidget* parent = nullptr);

  // The picker's range.
  static QDate firstDate() { return QDate(2000, 1, 1); }
  static QDate lastDate() { return QDate(2101, 1, 1); }

  const QDate& eventDate() const { return eventDate_; }
  const QString& dateText() const { return dateText_; }
  const std::optional<QString>& dateMessage() const;
  LabelledInput* descriptionInput() const { return description_; }
  DateBox* dateBox() const { return dateBox_; }

  // The date box's click.
  QCoro::Task<void> _selectDate();

 protected:
  bool checkOwnInputs(bool nameFailed) override;
  void clearOwnMessages() override;
  record_save::Draft draft() const override;

 private:
  void setDateMessage(const std::optional<QString>& message);

  LabelledInput* description_ = nullptr;
  DateBox* dateBox_ = nullptr;
  MessageLabel* dateMessage_ = nullptr;
  QDate eventDate_;
  QString dateText_;
  QString avatarUrl_;
};

}  // namespace vexo
