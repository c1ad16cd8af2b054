#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "controls/name_dialog.h"
#include "model/category_records.h"

namespace vexo {

// The dialog of a category's field. With a field ("Update Category Field")
// it renames it: the field starts with the title and "Update" sends the
// title as typed; Enter submits.
//
// Without a field ("Add Category Field") there is no way to create one: the
// backend offers no request for it. The dialog says so under the field, its
// "Add" button is disabled, and submitting sends nothing.
class AddCategoryFieldPopUp : public NameDialog {
  Q_OBJECT
 public:
  explicit AddCategoryFieldPopUp(std::optional<CategoryField> field = std::nullopt,
                                 QWidget* parent = nullptr);
  ~AddCategoryFieldPopUp() override;

  static QCoro::Task<void> open(QWidget* context,
                                std::optional<CategoryField> field = std::nullopt);

  // What the add mode says instead of adding.
  static QString addUnavailableText();

 protected:
  QCoro::Task<std::optional<Meta>> save(QString text) override;

 private:
  std::optional<CategoryField> field_;
};

}  // namespace vexo
