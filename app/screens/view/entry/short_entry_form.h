#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "controller/record_save.h"
#include "model/patient_records.h"
#include "model/use_case.h"

class QVBoxLayout;

namespace vexo {

class Veil;
class KitButton;
class EntryHeaderBar;
class LabelledInput;
class MessageLabel;

// The frame and the save of the research note, photo event and spreadsheet
// record forms: a white box with the grey header bar, the form's own inputs,
// the general message, a black button across the width and the dim busy
// layer. The button runs the save: check, then the add or edit road, then
// (confirmed) the toast, a short wait and the dialog closes. In a window
// shorter than its box the form is shorter: the inputs scroll, the header
// and the button stay in view.
class ShortEntryForm : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    QString addTitle, editTitle;    // header
    QString addButton, editButton;  // button
    QString nameLabel, nameHint;    // the name input
    QString emptyName;              // the name message while the name is empty
    QString addToast, addFailure, editToast, editFailure;
    QString printPrefix;  // before a failure on the log
  };

  ~ShortEntryForm() override;

  bool isEditMode() const { return record_.has_value(); }
  bool isBusy() const { return busy_; }
  UseCaseType kind() const { return kind_; }

  // ---- Parts (tests and the screenshots) ---------------------------------------------
  EntryHeaderBar* header() const { return header_; }
  LabelledInput* nameInput() const { return nameInput_; }
  KitButton* submitButton() const { return submit_; }
  Veil* veil() const { return veil_; }
  const std::optional<QString>& generalMessage() const;

  // The button's action.
  QCoro::Task<void> save();

  // The form's box: its size where the window has room for it.
  QSize sizeHint() const override { return box_; }

 protected:
  ShortEntryForm(UseCaseType kind, std::optional<ListPatientsResponseDatum> record, Texts texts,
                 QSize box, QWidget* parent);

  // Builds the frame; `addInputs` puts the form's inputs (after the name
  // input) into the column it is given.
  void build(const std::function<void(QVBoxLayout*)>& addInputs);
  const std::optional<ListPatientsResponseDatum>& record() const { return record_; }
  void setGeneralMessage(const std::optional<QString>& message);

  // The form's own check after the name's (messages set; true when it
  // passes). `nameFailed`: the name's check has failed already.
  virtual bool checkOwnInputs(bool nameFailed) {
    Q_UNUSED(nameFailed);
    return true;
  }
  // Clears the form's own input messages (the name's and the general one are
  // cleared by the save).
  virtual void clearOwnMessages() {}
  // What the road is handed.
  virtual record_save::Draft draft() const = 0;

 private:
  void onNameChanged(const QString& text);
  // The name's message at the submit: the empty text, else a refusal.
  std::optional<QString> nameCheck() const;
  void setBusy(bool busy);
  void closeByIcon();

  UseCaseType kind_;
  std::optional<ListPatientsResponseDatum> record_;
  Texts texts_;
  bool busy_ = false;
  QSize box_;
  EntryHeaderBar* header_ = nullptr;
  LabelledInput* nameInput_ = nullptr;
  MessageLabel* general_ = nullptr;
  KitButton* submit_ = nullptr;
  Veil* veil_ = nullptr;
};

}  // namespace vexo
