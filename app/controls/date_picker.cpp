#include "controls/date_picker.h"

// Stub: the calendar moves here from the folder dialog with the record forms.
namespace vexo::date_picker {
namespace {
Picker& testPicker() {
  static Picker picker;
  return picker;
}
}  // namespace

QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate first, QDate last, QDate initial) {
  if (testPicker()) co_return co_await testPicker()(context, first, last, initial);
  co_return std::nullopt;
}
void setPickerForTest(Picker picker) { testPicker() = std::move(picker); }

}  // namespace vexo::date_picker
