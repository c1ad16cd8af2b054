#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "controls/name_dialog.h"
#include "model/category_records.h"

namespace vexo {

// The add or update dialog of a category ("Add Category" / "Update
// Category"): one field (hint "Enter Diseases Name"), empty in both modes,
// "Cancel" and "Add" or "Update"; Enter submits.
class DesktopAddCategory : public NameDialog {
  Q_OBJECT
 public:
  explicit DesktopAddCategory(std::optional<CategoryData> category = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddCategory() override;

  // Shows the dialog over the navigator that holds `context` and ends when
  // it has closed, however it closed.
  static QCoro::Task<void> open(QWidget* context,
                                std::optional<CategoryData> category = std::nullopt);

  const std::optional<CategoryData>& category() const { return category_; }

 protected:
  QCoro::Task<std::optional<Meta>> save(QString text) override;

 private:
  std::optional<CategoryData> category_;
};

}  // namespace vexo
