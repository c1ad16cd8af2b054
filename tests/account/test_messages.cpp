// Toasts, the confirm dialog and the shared controls.
#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/button_looks.h"
#include "controls/custom_textfield.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "support/test_support.h"
#include "utils/exception.h"

using namespace vexo;

namespace {

QList<QWidget*> visibleToasts(ui::Navigator& nav) {
  QList<QWidget*> shown;
  for (QWidget* w :
       nav.findChildren<QWidget*>(QStringLiteral("AppToast"), Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown.append(w);
  return shown;
}

QString childText(QWidget* parent, const char* name) {
  if (!parent) return QStringLiteral("<no parent>");
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

// A deletion that takes `ms` and then succeeds or fails.
QCoro::Task<void> deletion(int* runs, int ms, bool fail) {
  ++*runs;
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
  if (fail) throw Exception(QStringLiteral("Disk full"));
}

AppConfirmDialog* makeDialog(int* runs, int ms, bool fail) {
  return new AppConfirmDialog(QStringLiteral("Delete file"),
                              QStringLiteral("Are you sure you want to delete"),
                              QStringLiteral("scan.pdf."), Icon::deleteOutline,
                              [runs, ms, fail] { return deletion(runs, ms, fail); });
}

// Shows `nav` with one empty page on it; gives the page.
QWidget* showPage(ui::Navigator& nav) {
  nav.resize(900, 600);
  auto* page = new QWidget;
  nav.push(page);
  nav.show();
  return page;
}

AppConfirmDialog* shownDialog(ui::Navigator& nav) {
  return nav.findChild<AppConfirmDialog*>(QStringLiteral("AppConfirmDialog"));
}

}  // namespace

class MessagesTest : public QObject {
  Q_OBJECT

 private slots:
  void toastWithoutAHostIsNotShown() {
    QVERIFY(!ui::Navigator::root());
    messages::toast(nullptr, QStringLiteral("Saved"));  // nothing happens, nothing breaks
  }

  void toastsShowTitleAndTrimmedText() {
    ui::Navigator nav;
    nav.resize(900, 600);
    nav.push(new QWidget);
    nav.show();
    messages::toast(&nav, QStringLiteral("  Folder created \n"));
    QList<QWidget*> toasts = visibleToasts(nav);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(childText(toasts[0], "toastTitle"), QStringLiteral("Success"));
    QCOMPARE(childText(toasts[0], "toastText"), QStringLiteral("Folder created"));
    QVERIFY(toasts[0]->geometry().bottom() < nav.height());
    QVERIFY(toasts[0]->geometry().top() > nav.height() / 2);  // near the bottom edge

    messages::toast(&nav, QStringLiteral("   "), messages::ToastKind::error);
    toasts = visibleToasts(nav);
    QCOMPARE(toasts.size(), 1);  // replaced at once
    QCOMPARE(childText(toasts[0], "toastTitle"), QStringLiteral("Something went wrong"));
    QCOMPARE(childText(toasts[0], "toastText"), QStringLiteral("<none>"));  // the title alone

    // The close button hides it at once.
    QTest::mouseClick(toasts[0]->findChild<QToolButton*>("toastClose"), Qt::LeftButton);
    QVERIFY(visibleToasts(nav).isEmpty());
  }

  // The first toast is due to go after 100 ms, the one replacing it after
  // 1.5 s: it stays until its own time is up, however late the first toast's
  // timer fires.
  void aReplacedToastsTimerDoesNotHideTheNewOne() {
    ui::Navigator nav;
    nav.push(new QWidget);
    nav.show();
    messages::toastDurationMs() = 100;
    messages::toast(&nav, QStringLiteral("first"));
    messages::toastDurationMs() = 1500;
    QElapsedTimer shown;
    shown.start();
    messages::toast(&nav, QStringLiteral("second"));
    messages::toastDurationMs() = 3000;
    QCOMPARE(visibleToasts(nav).size(), 1);
    QCOMPARE(childText(visibleToasts(nav)[0], "toastText"), QStringLiteral("second"));
    // A new route does not cover it.
    nav.push(new QWidget);
    QVERIFY(visibleToasts(nav)[0]->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(visibleToasts(nav).isEmpty(), 20000);
    // Timers fire late under load, never much early: a toast hidden by the
    // first one's timer would be gone long before this.
    QVERIFY2(shown.elapsed() >= 1000, qPrintable(QString::number(shown.elapsed())));
  }

  void confirmOutcomes_data() {
    QTest::addColumn<QString>("press");  // "Delete", "Cancel", "Escape"
    QTest::addColumn<bool>("fail");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("toast");
    QTest::newRow("done") << "Delete" << false << int(ConfirmOutcome::Kind::done) << ""
                          << "";
    QTest::newRow("failed") << "Delete" << true << int(ConfirmOutcome::Kind::failed)
                            << "Exception: Disk full"
                            << "Delete failed: Exception: Disk full";
    QTest::newRow("cancelled") << "Cancel" << false << int(ConfirmOutcome::Kind::cancelled) << ""
                               << "";
    QTest::newRow("dismissed") << "Escape" << false << int(ConfirmOutcome::Kind::cancelled) << ""
                               << "";
  }
  void confirmOutcomes() {
    QFETCH(QString, press);
    QFETCH(bool, fail);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, toast);
    ui::Navigator nav;
    QWidget* page = showPage(nav);
    int runs = 0;
    QCoro::Task<ConfirmOutcome> opened =
        AppConfirmDialog::open(page, makeDialog(&runs, 50, fail), true);
    AppConfirmDialog* dialog = shownDialog(nav);
    QVERIFY(dialog);
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(dialog->findChild<QLabel*>("confirmMessage")->text(),
             QStringLiteral("Are you sure you want to delete <b>scan.pdf.</b>"));
    if (press == "Escape")
      QTest::keyClick(dialog, Qt::Key_Escape);
    else
      QTest::mouseClick(dialog->findChild<QPushButton*>("confirm" + press), Qt::LeftButton);
    const ConfirmOutcome outcome = test::await(std::move(opened));
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.message, message);
    QCOMPARE(runs, press == "Delete" ? 1 : 0);
    QCOMPARE(nav.depth(), 1);
    const QList<QWidget*> toasts = visibleToasts(nav);
    QCOMPARE(toasts.isEmpty() ? QString() : childText(toasts[0], "toastText"), toast);
    if (!toasts.isEmpty()) QCOMPARE(childText(toasts[0], "toastTitle"), "Something went wrong");
  }

  void deleteRunsOnceWhileBusy() {
    ui::Navigator nav;
    auto* page = new QWidget;
    nav.push(page);
    nav.show();
    int runs = 0;
    QCoro::Task<ConfirmOutcome> opened =
        AppConfirmDialog::open(page, makeDialog(&runs, 300, true), false);
    AppConfirmDialog* dialog = shownDialog(nav);
    auto* deleteButton = dialog->findChild<QPushButton*>("confirmDelete");
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    QVERIFY(dialog->isBusy());
    QVERIFY(!deleteButton->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>("confirmCancel")->isEnabled());
    QVERIFY(dialog->findChild<QWidget*>("confirmSpinner")->isVisible());
    QCOMPARE(test::await(std::move(opened)).kind, ConfirmOutcome::Kind::failed);
    QCOMPARE(runs, 1);
    QVERIFY(visibleToasts(nav).isEmpty());  // this opener reports failures itself
  }

  // While the action runs neither Escape nor a click outside closes the
  // dialog, and its failure reaches the opener.
  void aRunningDialogCannotBeDismissed() {
    ui::Navigator nav;
    QWidget* page = showPage(nav);
    int runs = 0;
    QCoro::Task<ConfirmOutcome> opened =
        AppConfirmDialog::open(page, makeDialog(&runs, 200, true), true);
    AppConfirmDialog* dialog = shownDialog(nav);
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDelete"), Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(shownDialog(nav), dialog);
    QCOMPARE(nav.depth(), 2);
    const ConfirmOutcome outcome = test::await(std::move(opened));
    QCOMPARE(outcome.kind, ConfirmOutcome::Kind::failed);
    QCOMPARE(outcome.message, QStringLiteral("Exception: Disk full"));
    QCOMPARE(childText(visibleToasts(nav).value(0), "toastText"),
             QStringLiteral("Delete failed: Exception: Disk full"));
  }

  // Taken off the stack by someone else while its action runs, the dialog
  // gives the action's outcome when it ends and closes nothing else.
  void aDialogRemovedWhileItsActionRunsGivesTheActionsOutcome_data() {
    QTest::addColumn<bool>("fail");
    QTest::newRow("succeeds") << false;
    QTest::newRow("fails") << true;
  }
  void aDialogRemovedWhileItsActionRunsGivesTheActionsOutcome() {
    QFETCH(bool, fail);
    ui::Navigator nav;
    auto* page = new QWidget;
    nav.push(page);
    nav.show();
    int runs = 0;
    QCoro::Task<ConfirmOutcome> opened =
        AppConfirmDialog::open(page, makeDialog(&runs, 200, fail), false);
    QTest::mouseClick(shownDialog(nav)->findChild<QPushButton*>("confirmDelete"), Qt::LeftButton);
    nav.popRoute(shownDialog(nav));  // gone before the action ends
    auto* other = new QWidget;
    nav.push(other);
    const ConfirmOutcome outcome = test::await(std::move(opened));  // once the action ended
    QCOMPARE(outcome.kind, fail ? ConfirmOutcome::Kind::failed : ConfirmOutcome::Kind::done);
    QCOMPARE(outcome.message, fail ? QStringLiteral("Exception: Disk full") : QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.top(), other);
    QCOMPARE(runs, 1);
  }

  // Every confirmation shows its own texts, paints its confirm button red
  // only when it destroys something, and closes on Escape only when it may
  // be dismissed.
  void confirmLooks_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("danger");
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<QColor>("fill");
    const int heading = int(ConfirmLook::heading), centered = int(ConfirmLook::centered);
    QTest::newRow("heading, danger") << heading << true << true << palette::red600;
    QTest::newRow("heading, plain, kept") << heading << false << false << palette::richBlack;
    QTest::newRow("centered, danger, kept") << centered << true << false << palette::danger;
    QTest::newRow("centered, plain") << centered << false << true << palette::richBlack;
  }
  void confirmLooks() {
    QFETCH(int, look);
    QFETCH(bool, danger);
    QFETCH(bool, dismissible);
    QFETCH(QColor, fill);
    ui::Navigator nav;
    QWidget* page = showPage(nav);
    auto* dialog = new AppConfirmDialog({QStringLiteral("Leave?"),
                                         QStringLiteral("Unsaved rows go."),
                                         {},
                                         QStringLiteral("Leave now"),
                                         QStringLiteral("Stay")},
                                        Icon::logout, {}, {ConfirmLook(look), danger, 400});
    QCoro::Task<ConfirmOutcome> opened = AppConfirmDialog::open(page, dialog, false, dismissible);
    QCOMPARE(dialog->titleText(), QStringLiteral("Leave?"));
    QCOMPARE(dialog->text(), QStringLiteral("Unsaved rows go."));
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Stay"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Leave now"));
    QTRY_COMPARE(dialog->width(), look == int(ConfirmLook::centered) ? 400 : 420);
    QAbstractButton* confirm = dialog->confirmButton();
    QCOMPARE(confirm->grab().toImage().pixelColor(6, confirm->height() / 2), fill);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(nav.depth(), dismissible ? 1 : 2);
    if (!dismissible) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCOMPARE(test::await(std::move(opened)).kind, ConfirmOutcome::Kind::cancelled);
  }

  // A dialog told to stay on failure shows why and may be tried again or
  // cancelled; the opener learns only the last answer.
  void aFailingActionCanKeepTheDialogOpenWithItsError_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("kind");
    QTest::newRow("retried") << "Delete" << int(ConfirmOutcome::Kind::done);
    QTest::newRow("cancelled") << "Cancel" << int(ConfirmOutcome::Kind::cancelled);
  }
  void aFailingActionCanKeepTheDialogOpenWithItsError() {
    QFETCH(QString, then);
    QFETCH(int, kind);
    ui::Navigator nav;
    QWidget* page = showPage(nav);
    int runs = 0;
    bool fail = true;
    auto* dialog = new AppConfirmDialog({QStringLiteral("Delete file"), QStringLiteral("Sure?")},
                                        Icon::deleteOutline,
                                        [&runs, &fail] { return deletion(&runs, 20, fail); });
    dialog->setStaysOnFailure(true);
    QCoro::Task<ConfirmOutcome> opened = AppConfirmDialog::open(page, dialog, true, false);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->errorShown(), QStringLiteral("Exception: Disk full"));
    QCOMPARE(nav.top(), dialog);
    QVERIFY(!dialog->isBusy());
    QVERIFY(dialog->confirmButton()->isEnabled());
    QVERIFY(dialog->cancelButton()->isEnabled());
    QVERIFY(visibleToasts(nav).isEmpty());  // told in the dialog, not again by a toast
    fail = false;
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirm" + then), Qt::LeftButton);
    QCOMPARE(int(test::await(std::move(opened)).kind), kind);
    QCOMPARE(runs, then == "Delete" ? 2 : 1);
    QCOMPARE(nav.depth(), 1);
  }

  // An asked dialog ends with the answer it closed with, and with none once
  // the widget that asked, or the navigator, goes.
  void askEndsWithItsAnswerOrItsOwner_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("answered") << "answer" << QVariant(7);
    QTest::newRow("dismissed") << "dismiss" << QVariant();
    QTest::newRow("owner gone") << "owner" << QVariant();
    QTest::newRow("navigator gone") << "navigator" << QVariant();
  }
  void askEndsWithItsAnswerOrItsOwner() {
    QFETCH(QString, end);
    QFETCH(QVariant, answer);
    auto nav = std::make_unique<ui::Navigator>();
    auto* page = new QWidget;
    nav->push(page);
    nav->show();
    auto* owner = new QWidget(page);
    QPointer<QWidget> dialog = new QWidget;
    QCoro::Task<QVariant> asked = ask(owner, dialog);
    QCOMPARE(nav->top(), dialog.data());
    if (end == "answer")
      vexo::answer(dialog, 7);
    else if (end == "dismiss")
      QVERIFY(nav->dismissTop());
    else if (end == "owner")
      delete owner;
    else
      nav.reset();
    QCOMPARE(test::await(std::move(asked)), answer);
    if (nav) QCOMPARE(nav->top(), page);
  }

  void textFieldZoomsAndDarkensOnFocus() {
    QWidget window;
    CustomTextfield::Options options;
    options.hint = QStringLiteral("Name Of Patient");
    auto* field = new CustomTextfield(options, &window);
    field->setGeometry(10, 10, 280, 60);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 100, 200, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_COMPARE(field->scale(), 1.0);
    QCOMPARE(field->borderWidth(), 1.5);
    QTest::mouseClick(field->editor(), Qt::LeftButton);
    QTRY_COMPARE(field->scale(), 1.02);
    QCOMPARE(field->borderWidth(), 2.0);
    QCOMPARE(field->currentBorderColor(), palette::steelBlue);
    other->setFocus();
    QTRY_COMPARE(field->scale(), 1.0);
    QCOMPARE(field->borderWidth(), 1.5);
  }

  void textFieldModes() {
    TextController controller;
    QStringList edits;
    CustomTextfield::Options options;
    options.controller = &controller;
    options.obscureText = true;
    options.maxLines = 3;
    options.onChanged = [&edits](const QString& text) { edits.append(text); };
    CustomTextfield masked(options);
    QVERIFY(masked.isSingleLine());  // one masked line whatever maxLines says
    QCOMPARE(qobject_cast<QLineEdit*>(masked.editor())->echoMode(), QLineEdit::Password);

    CustomTextfield::Options ageOptions;
    ageOptions.controller = &controller;
    ageOptions.keyboardType = CustomTextfield::KeyboardType::number;
    CustomTextfield age(ageOptions);
    QTest::keyClicks(age.editor(), "4x");  // nothing is filtered
    QCOMPARE(controller.text(), QStringLiteral("4x"));
    QCOMPARE(qobject_cast<QLineEdit*>(masked.editor())->text(), QStringLiteral("4x"));
    QTest::keyClicks(masked.editor(), "y");
    QCOMPARE(edits, QStringList{"4xy"});
    QCOMPARE(controller.text(), QStringLiteral("4xy"));
  }

  void buttonsRunTheirActionOnTap() {
    int taps = 0;
    const ButtonLook look = button_looks::filled(palette::richBlack, Qt::white, 160, 48, 8,
                                                 text_styles::filledButton());
    KitButton button(look, QStringLiteral("Save"), {}, [&taps] { ++taps; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 1);
    KitButton quiet(look, QStringLiteral("Save"));
    quiet.show();
    QTest::mouseClick(&quiet, Qt::LeftButton);  // draws, does nothing
    QCOMPARE(taps, 1);
  }
};

QTEST_MAIN(MessagesTest)
#include "test_messages.moc"
