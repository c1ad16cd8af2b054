#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <functional>
#include <optional>

class QWidget;

// The modal date picker of the forms and the folder dialog: a calendar between
// `first` and `last` opened at `initial` (brought into that range), with
// "Cancel" and "OK". Gives the picked day, or none when cancelled. `primary`
// colours the chosen day and the buttons (black when not given).
namespace vexo::date_picker {

QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate first, QDate last, QDate initial,
                                       std::optional<QColor> primary = std::nullopt);

// `initial` brought into [first, last] (an invalid date gives today, then
// brought in).
QDate clampInto(QDate first, QDate last, QDate initial);

// Tests put their own picker here (an empty one restores the calendar). It
// gets the range and the initial date already brought into it.
using Picker = std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate first,
                                                               QDate last, QDate initial)>;
void setPickerForTest(Picker picker);

}  // namespace vexo::date_picker
