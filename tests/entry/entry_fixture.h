// What the record forms' suites share: the home suites' world (backend
// stand-in, signed-in doctor, app stores), a navigator holding a page over
// which the forms open in their dialogs, and a date picker that answers as
// the test says and remembers what it was asked.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "controls/date_picker.h"
#include "home/home_fixture.h"
#include "view/entry/entry_dialog.h"
#include "view/routes.h"

namespace vexo::test {

struct PickerFake {
  int calls = 0;
  QDate first, last, initial;
  std::optional<QDate> answer;  // none: the user cancels
};

inline PickerFake& pickerFake() {
  static PickerFake fake;
  return fake;
}

inline void installPickerFake() {
  pickerFake() = PickerFake{};
  date_picker::setPickerForTest(
      [](QWidget*, QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
        PickerFake& fake = pickerFake();
        ++fake.calls;
        fake.first = first;
        fake.last = last;
        fake.initial = initial;
        co_return fake.answer;
      });
}

// Types `text` into a one-line input as a user would end up with it: the
// last key makes the edit that the form hears (a backspace for "").
inline void typeInto(QWidget* editor, const QString& text) {
  auto* line = qobject_cast<QLineEdit*>(editor);
  QVERIFY(line);
  line->setFocus();
  if (text.isEmpty()) {
    line->setText(QStringLiteral("x"));
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    return;
  }
  line->setText(text.chopped(1));
  line->end(false);
  QTest::keyClicks(line, text.right(1));
}

// click(): home_fixture.h.

// A navigator with one plain page; forms open as dialogs over it.
struct FormHost {
  std::unique_ptr<ui::Navigator> nav;
  QPointer<QWidget> page;
  FormHost() {
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    page = new QWidget;
    nav->push(page);
    nav->show();
  }
  // Shows the kind's add form (no record) or edit form; returns the form.
  template <class Form>
  Form* open(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record = {}) {
    routes::showEntryForm(page, kind, record);
    return nav->top() ? nav->top()->findChild<Form*>() : nullptr;
  }
  // Whether a form dialog is on the stack.
  bool formShown() const {
    for (ui::Route* r : nav->routes())
      if (r->widget() && r->widget()->objectName() == QLatin1String("entryFormDialog")) return true;
    return false;
  }
};

}  // namespace vexo::test
