#pragma once

#include <QWidget>
#include <optional>

#include "model/disease.h"

namespace vexo {

// The add or update dialog of a disease ("Add Diseases" / "Update Diseases"),
// shown by its opener as a modal dialog that a click outside does not close:
// one field ("Enter Diseases Name"), "Cancel" and "Add" or "Update". It closes
// itself 400 ms after a confirmed save; a refused save keeps it open.
class DesktopAddDiseases : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopAddDiseases(std::optional<Disease> disease = std::nullopt,
                              QWidget* parent = nullptr);
  ~DesktopAddDiseases() override;
};

}  // namespace vexo
