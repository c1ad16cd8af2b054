#pragma once

#include "view/entry/short_entry_form.h"

namespace vexo {

// Adds a research note (no record) or edits one: a title only.
class DesktopAddResearch : public ShortEntryForm {
  Q_OBJECT
 public:
  explicit DesktopAddResearch(std::optional<ListPatientsResponseDatum> record = std::nullopt,
                              QWidget* parent = nullptr);
  const QString& avatarUrl() const { return avatarUrl_; }

 protected:
  record_save::Draft draft() const override;

 private:
  QString avatarUrl_;
};

}  // namespace vexo
