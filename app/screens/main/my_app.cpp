#include "main/my_app.h"

#include <QApplication>
#include <QPalette>

#include "controller/audio_processing_manager.h"
#include "controller/backend_stores.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controller/page_state.h"
#include "controller/session.h"
#include "controller/wifi_sync_session.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "main/window_close_guard.h"
#include "services/api/network_repository.h"
#include "services/auth/auth_session.h"
#include "services/platform/audio_recorder.h"
#include "services/platform/audio_recorder_client.h"
#include "services/storage/upload_queue_manager.h"
#include "utils/app_stores.h"
#include "view/audio/voice_note_guard.h"
#include "view/routes.h"

namespace vexo {

void MyApp::provideStores() {
  AppStores& stores = AppStores::instance();
  provideBackendStores(networkManager_);
  stores.provide<DriveProvider>([] { return new DriveProvider; });
  stores.provide<PageState>([] { return new PageState; });
  stores.provide<UploadQueueManager>([] { return new UploadQueueManager; });
  stores.provide<BackgroundTaskManager>([] { return new BackgroundTaskManager; });
  stores.provide<AudioProcessingManager>([] { return new AudioProcessingManager; });
  stores.provide<WifiSyncSession>([] { return new WifiSyncSession; });
  audioRecorderSource() = [] { return new PluginAudioRecorder; };
  // The backend client's refusal stage ends the session through the auth
  // entry, which knows no store above it. Captureless: the coroutine keeps
  // nothing of the lambda.
  AuthSession::forcedLogoutHandler = []() -> QCoro::Task<void> {
    AppStores& provided = AppStores::instance();
    if (!provided.provided<Session>()) co_return;
    co_await provided.get<Session>().forcedLogout();
  };
}

void MyApp::followSession() {
  static QMetaObject::Connection in;
  static QMetaObject::Connection out;
  QObject::disconnect(in);
  QObject::disconnect(out);
  Session* session = &AppStores::instance().get<Session>();
  in = QObject::connect(session, &Session::signedIn, session, [] {
    // The main view is then the only screen: a sign-in screen left beneath
    // by the sign-up or reset path, or a screen opened over it, goes too.
    if (ui::Navigator* navigator = qobject_cast<ui::Navigator*>(AuthSession::navigatorKey.data()))
      navigator->pushAndRemoveAll(routes::makeMainView());
  });
  out = QObject::connect(session, &Session::signedOut, session, [session](SignOutCause cause) {
    ui::Navigator* navigator = qobject_cast<ui::Navigator*>(AuthSession::navigatorKey.data());
    if (!navigator) return;
    if (cause != SignOutCause::refusedToken) {
      navigator->pushAndRemoveAll(routes::makeSplash());
      return;
    }
    // The forced logout stays raised until this sign-in screen has left the
    // stack, or has gone with its navigator, so that a burst of refusals
    // shows one sign-in screen.
    session->holdForcedLogout();
    ui::Route* route = navigator->pushAndRemoveAll(routes::makeLogin());
    QObject::connect(route, &ui::Route::finished, session, &Session::releaseForcedLogout);
    QObject::connect(route, &QObject::destroyed, session, &Session::releaseForcedLogout);
  });
}

ui::Navigator* MyApp::run() {
  provideStores();
  // The shell's theme: Satoshi on a white background. No application display
  // name is set: the window system would append it to every window's title,
  // and the main window's title is exactly "VEXO - Case Vault".
  QApplication::setFont(text_styles::applicationFont());
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, palette::white);
  palette.setColor(QPalette::Base, palette::white);
  QApplication::setPalette(palette);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  ui::Navigator* navigator = ui::runApp(routes::makeSplash());
  navigator->setAutoFillBackground(true);
  AuthSession::navigatorKey = navigator;
  // Closing the window, like the logout, lets open screens finish their work
  // first (PendingWork); the voice notes and the recorder are among them.
  WindowCloseGuard::install(navigator);
  followSession();
  voice_note_guard::install(navigator);
  return navigator;
}

}  // namespace vexo
