/*
 * Shows a calendar card through ask and turns its answer into an optional date. When a test has
 * registered a picker, pick hands that picker the range and the already-clamped date instead. The
 * card's Cancel, OK and day activation each pop the card's route with either nothing or a date,
 * and pick then accepts only a valid QDate inside [first, last]. The test picker lives in a
 * function-local static shared by pick and setPickerForTest.
 */
#include "controls/date_picker.h"

#include <ui_engine/ui_app.h>

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLocale>
#include <QMetaType>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/dialog_parts.h"
#include "controls/look/palette.h"

namespace vexo::date_picker {
namespace {

// A function-local static, so it exists from the first call, whatever the order of static
// initialisation.
Picker& testPicker() {
  static Picker picker;
  return picker;
}

// The calendar card: the month grid, then "Cancel" and "OK" at the right.
// A double click (or Enter) on a day picks it at once.
class DatePickerDialog : public QWidget {
 public:
  DatePickerDialog(QDate first, QDate last, QDate initial, const QColor& primary) {
    setObjectName(QStringLiteral("DatePickerDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    // The calendar keeps the app's locale: were it to take the window's once
    // shown, its weeks could start on another day and the highlight would
    // stay in the cell of the old layout (a day off the chosen one).
    calendar_->setLocale(QLocale());
    // Taken from the same default locale, so the first column matches the locale set just above.
    calendar_->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    calendar_->setDateRange(first, last);
    calendar_->setSelectedDate(initial);
    calendar_->setGridVisible(false);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The chosen day in the primary colour, white on it.
    QPalette pal = calendar_->palette();
    pal.setColor(QPalette::Highlight, primary);
    pal.setColor(QPalette::HighlightedText, palette::white);
    calendar_->setPalette(pal);
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    today.setForeground(primary);
    // The current date is read once, when the card is built, and only that day gets the bold
    // primary format.
    calendar_->setDateTextFormat(QDate::currentDate(), today);
    // Weekends as every other day.
    QTextCharFormat weekend;
    weekend.setForeground(palette::gray800);
    calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);
    // At least 392 x 260, or larger when the calendar asks for more.
    calendar_->setMinimumSize(calendar_->sizeHint().expandedTo(QSize(392, 260)));
    column->addWidget(calendar_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    for (QPushButton* b : {cancel, ok}) {
      b->setCursor(Qt::PointingHandCursor);
      b->setFlat(true);
      b->setFont(dialog_parts::uiFont(14, 600));
      b->setStyleSheet(palette::sheet(
          QStringLiteral("QPushButton { color: @1; border: none; padding: 8px 14px; }"),
          {primary}));
      buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // An empty QVariant is what pick reads as cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] { close(QVariant()); });
    connect(ok, &QPushButton::clicked, this, [this] { close(calendar_->selectedDate()); });
    // activated comes from a double click or Enter, so a day is picked without pressing OK.
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) { close(d); });
  }
  // 424 is the calendar's 392 px minimum plus the two 16 px side margins.
  QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(424, 340)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, palette::white);
  }

 private:
  void close(const QVariant& result) {
    // Hands the result to the navigator above the card; without a navigator nothing happens.
    if (ui::Navigator* n = ui::Navigator::of(this)) n->popRoute(this, result);
  }
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace

QDate clampInto(QDate first, QDate last, QDate initial) {
  // An invalid initial becomes today and is then moved into the range, so a today after a valid
  // last gives last. An invalid first or last sets no bound on its side.
  if (!initial.isValid()) initial = QDate::currentDate();
  if (first.isValid() && initial < first) initial = first;
  if (last.isValid() && initial > last) initial = last;
  return initial;
}

QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate first, QDate last, QDate initial,
                                       std::optional<QColor> primary) {
  const QDate start = clampInto(first, last, initial);
  if (testPicker()) {
    // Copied before the await, so replacing the test picker meanwhile does not destroy the
    // function while it runs.
    const Picker picker = testPicker();
    co_return co_await picker(context, first, last, start);
  }
  const QVariant result = co_await ask(
      context, new DatePickerDialog(first, last, start, primary.value_or(palette::black)));
  // Cancel gives an empty QVariant, and any answer that is not a QDate counts as none.
  if (result.typeId() != QMetaType::QDate) co_return std::nullopt;
  const QDate picked = result.toDate();
  // The answer is checked against the range again, with invalid bounds left open as in clampInto.
  if (!picked.isValid() || (first.isValid() && picked < first) || (last.isValid() && picked > last))
    co_return std::nullopt;
  co_return picked;
}

void setPickerForTest(Picker picker) { testPicker() = std::move(picker); }

}  // namespace vexo::date_picker
