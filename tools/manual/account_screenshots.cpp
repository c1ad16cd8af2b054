// Draws the account screens and the shared controls into the folder named by
// VEXO_SCREENSHOT_DIR, for a look by eye. Run it through
// tools/run_manual.sh; it is not part of the test suites.
#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "account_fixture.h"
#include "controls/app_confirm_dialog.h"
#include "controls/button_looks.h"
#include "controls/custom_textfield.h"
#include "controls/loading_widget.h"
#include "controls/look/messages.h"
#include "controls/no_page_found.h"
#include "view/init_screen/desktop_forgot_password.h"
#include "view/init_screen/forgot_password_form.h"
#include "view/init_screen/sign_up_success_dialog.h"

using namespace vexo;
using test::AccountFixture;

namespace {

// Finishes after `ms` milliseconds through a single-shot timer; as the confirm dialog's action it
// keeps the dialog busy long enough to photograph.
QCoro::Task<void> slowDeletion(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}

// Lets pending layouts and the first frames of animations settle; a picture
// for the eye has no event to wait for.
void settle() { QTest::qWait(100); }

// Empty when the fixture has no top page yet, so QTRY_COMPARE can keep polling without
// dereferencing null.
QString topName(AccountFixture& f) { return f.top() ? f.top()->objectName() : QString(); }

}  // namespace

// Qt Test runs these private slots in order, initTestCase first; each picture's save is wrapped in
// QVERIFY, so a failed write fails that slot.
class AccountScreenshots : public QObject {
  Q_OBJECT

 private slots:
  // Fails the whole run when the folder is unset; mkpath also succeeds when the folder already
  // exists.
  void initTestCase() {
    dir_ = qEnvironmentVariable("VEXO_SCREENSHOT_DIR");
    if (dir_.isEmpty()) QFAIL("Set VEXO_SCREENSHOT_DIR to the folder that receives the pictures");
    QVERIFY(QDir().mkpath(dir_));
  }

  void controls() {
    ui::Navigator nav;
    nav.resize(1000, 640);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->addWidget(
        new KitButton(button_looks::pill(), QStringLiteral("Add Category"), Icon::upload), 0,
        Qt::AlignLeft);
    CustomTextfield::Options options;
    options.hint = QStringLiteral("Name Of Patient");
    auto* field = new CustomTextfield(options);
    field->setFixedWidth(280);
    column->addWidget(field);
    column->addWidget(new LoadingWidget);
    // Stretch factor 1 gives the empty-state page the height left over by the controls above it.
    column->addWidget(new NoPageFound(QStringLiteral("No Patients Found"),
                                      QStringLiteral("Add a patient to see it here."),
                                      QStringLiteral("asstes/icons/vexologo.png")),
                      1);
    nav.push(page);
    nav.show();
    messages::toast(page, QStringLiteral("Delete failed: Exception: Disk full"),
                    messages::ToastKind::error);
    settle();
    QVERIFY(nav.grab().save(dir_ + "/controls.png"));
    auto* dialog = new AppConfirmDialog(
        QStringLiteral("Delete file"), QStringLiteral("Are you sure you want to delete"),
        QStringLiteral("scan.pdf."), Icon::deleteOutline, [] { return slowDeletion(400); });
    // The task is started before the grab and kept until the end, so the dialog can still finish
    // its work while `nav` and `page` exist.
    QCoro::Task<ConfirmOutcome> opened = AppConfirmDialog::open(page, dialog, true);
    settle();
    QVERIFY(nav.grab().save(dir_ + "/confirm_dialog.png"));
    // Confirming starts slowDeletion(400); settle waits only 100 ms, so the next picture catches
    // the dialog mid-deletion, e.g. at about 100 of 400 ms.
    QTest::mouseClick(dialog->findChild<QPushButton*>("confirmDelete"), Qt::LeftButton);
    settle();
    QVERIFY(nav.grab().save(dir_ + "/confirm_dialog_busy.png"));
    // Awaits the remaining deletion so nothing outlives the widgets torn down at the end of this
    // slot.
    test::await(std::move(opened));
  }

  void accountScreens() {
    // Settles first so layouts and animations have drawn; returns the save result for QVERIFY.
    const auto shot = [this](AccountFixture& f, const QString& name) {
      settle();
      return f.nav->grab().save(dir_ + "/" + name);
    };
    // A fresh fixture per size keeps one pass's typed text and pages out of the other; the suffix
    // reads e.g. "_900x700.png".
    for (const QSize size : {QSize(1280, 720), QSize(900, 700)}) {
      AccountFixture f;
      f.nav->resize(size);
      const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
      QVERIFY(shot(f, "login" + suffix));
      f.click("signInButton");
      QVERIFY(shot(f, "login_rules" + suffix));
      f.click("createAccountLink");
      QVERIFY(shot(f, "signup" + suffix));
      f.type("signUpName", "D");
      f.type("signUpEmail", "taken@clinic");
      // Password and confirmation differ, so the picture after the click shows the sign-up form
      // with its rules.
      f.type("signUpPassword", "short");
      f.type("signUpConfirm", "shorter");
      f.click("createAccountButton");
      QVERIFY(shot(f, "signup_rules" + suffix));
      f.click("signUpBack");
      f.click("forgotPasswordLink");
      QVERIFY(shot(f, "reset" + suffix));
      // Set for the first send only, then cleared, so the same form is pictured once failed and
      // once sent; QTRY waits for each outcome.
      f.cloud.resetFailureCode = "user-not-found";
      f.type("resetEmail", "doctor@clinic.com");
      f.click("sendResetLinkButton");
      QTRY_VERIFY(!f.nav->findChild<ForgotPasswordForm*>()->isBusy());
      QVERIFY(shot(f, "reset_error" + suffix));
      f.cloud.resetFailureCode.clear();
      f.click("sendResetLinkButton");
      QTRY_VERIFY(f.nav->findChild<ForgotPasswordForm*>()->isSent());
      QVERIFY(shot(f, "reset_sent" + suffix));
    }
    {
      AccountFixture f;
      f.click("createAccountLink");
      f.type("signUpName", "Dr. Grey");
      f.type("signUpEmail", "grey@clinic.com");
      f.type("signUpPassword", "Newpass12");
      f.type("signUpConfirm", "Newpass12");
      f.click("createAccountButton");
      QTRY_COMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
      QVERIFY(shot(f, "signup_dialog_1280x720.png"));
    }
  }

 private:
  QString dir_;
};

// Generates main(), which creates the application and runs the slots above.
QTEST_MAIN(AccountScreenshots)
#include "account_screenshots.moc"
