#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "controls/name_dialog.h"
#include "model/disease.h"

namespace vexo {

// The add or update dialog of a disease ("Add Diseases" / "Update Diseases"):
// one field ("Enter Diseases Name") that starts with the disease's title,
// "Cancel" and "Add" or "Update".
class DesktopAddDiseases : public NameDialog {
  Q_OBJECT
 public:
  explicit DesktopAddDiseases(std::optional<Disease> disease = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddDiseases() override;

  // Shows the dialog for `disease` (none: add) over the navigator that holds
  // `context` and ends when it has closed, however it closed.
  static QCoro::Task<void> open(QWidget* context, std::optional<Disease> disease = std::nullopt);

  const std::optional<Disease>& disease() const { return disease_; }

 protected:
  QCoro::Task<std::optional<Meta>> save(QString text) override;

 private:
  std::optional<Disease> disease_;
};

}  // namespace vexo
