/*
 * Builds every screen the app navigates to, and for the screens pushed over the main view, waits
 * for them to close. Root screens that show text go through withFonts, so each is constructed only
 * after the font wait returns. Main-view pages come from a static table keyed by MainPage, with a
 * map of test factories checked first. Record forms pick a class by UseCaseType and are wrapped in
 * a DialogPanel on a navigator. Full screens use replaceable factories held in function-local
 * statics, plus a shared push coroutine that yields the route's result. Each factory is read when
 * a make or open call runs, so a test setter affects only calls made after it.
 */
#include "view/routes.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QVBoxLayout>
#include <map>

#include "controller/catalog_store.h"
#include "controls/home_widgets.h"
#include "controls/offline_widgets.h"
#include "utils/bundled_fonts.h"
#include "view/audio/audio_recording_screen.h"
#include "view/browser/desktop_patients_details_files.h"
#include "view/browser/desktop_patients_details_folder.h"
#include "view/categories/desktop_manage_category.h"
#include "view/categories/desktop_manage_fields.h"
#include "view/diseases/desktop_add_diseases.h"
#include "view/diseases/desktop_manage_diseases.h"
#include "view/entry/desktop_add_excel.h"
#include "view/entry/desktop_add_patients.h"
#include "view/entry/desktop_add_personal_photos.h"
#include "view/entry/desktop_add_research.h"
#include "view/home/home/desktop_home.h"
#include "view/home/home/home_records.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/init_screen/desktop_forgot_password.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/desktop_sign_up.h"
#include "view/init_screen/sign_up_success_dialog.h"
#include "view/init_screen/splash.h"
#include "view/patients/desktop_patients_list.h"
#include "view/preview/file_preview.h"
#include "view/settings/desktop_settings_page.h"
#include "view/spreadsheet/desktop_excel_viewer.h"
#include "view/sync/desktop_sync_screen.h"

namespace vexo::routes {

// ---- Root screens ------------------------------------------------------------

QWidget* makeSplash() { return new Splash; }

namespace {

// The screens with text wait for the bundled fonts (registered on a worker
// once the first frame is shown, or here when nothing has started them) so
// that they never lay out with a substitute.
template <class Screen>
QWidget* withFonts() {
  // Runs before `new Screen`, so the screen's constructor and first layout happen only after this
  // call has returned.
  bundled_fonts::waitUntilRegistered();
  return new Screen;
}

}  // namespace

QWidget* makeLogin() { return withFonts<DesktopLogin>(); }
QWidget* makeMainView() { return withFonts<DesktopMainView>(); }
QWidget* makeSignUp() { return withFonts<DesktopSignUp>(); }
QWidget* makeForgotPassword() { return withFonts<DesktopForgotPassword>(); }
SignUpSuccessDialog* makeSignUpSuccess(const QString& email) {
  return new SignUpSuccessDialog(email);
}

// ---- Pages of the main view ----------------------------------------------------

namespace {

// The page's own arguments; defaults when it was opened without them.
template <class Args>
Args argumentsOf(const PageArguments& args) {
  // get_if on the variant: arguments of any other alternative give a value-initialised Args. For
  // example, opening folderFiles with RecordFolders arguments builds the files page from
  // FolderFiles{}.
  if (const Args* own = std::get_if<Args>(&args)) return *own;
  return Args{};
}

// One row of the page table. className is what pageClassName returns, and it becomes the object
// name makePage gives a screen that has none.
struct PageEntry {
  MainPage page;
  const char* className;
  PageFactory make;  // empty while the screen is not in this build
};

// Screens of later steps are added here as they land.
const std::vector<PageEntry>& pageTable() {
  // A function-local static is built once, on first use, so the returned reference stays valid for
  // the rest of the program. entryOf takes the first row, home, when it finds no match, so that
  // row stays first.
  static const std::vector<PageEntry> entries{
      {MainPage::home, "DesktopHome",
       [](const PageArguments&) -> QWidget* { return new DesktopHome; }},
      {MainPage::patientsList, "DesktopPatientsList",
       [](const PageArguments&) -> QWidget* { return new DesktopPatientsList; }},
      {MainPage::syncCentre, "DesktopSyncScreen",
       [](const PageArguments&) -> QWidget* { return new DesktopSyncScreen; }},
      {MainPage::diseases, "DesktopManageDiseases",
       [](const PageArguments&) -> QWidget* { return new DesktopManageDiseases; }},
      {MainPage::categories, "DesktopManageCategory",
       [](const PageArguments&) -> QWidget* { return new DesktopManageCategory; }},
      {MainPage::settings, "DesktopSettingsPage",
       [](const PageArguments&) -> QWidget* { return new DesktopSettingsPage; }},
      {MainPage::recordFolders, "DesktopPatientsDetailsFolder",
       [](const PageArguments& args) -> QWidget* {
         return new DesktopPatientsDetailsFolder(argumentsOf<page_args::RecordFolders>(args));
       }},
      {MainPage::folderFiles, "DesktopPatientsDetailsFiles",
       [](const PageArguments& args) -> QWidget* {
         return new DesktopPatientsDetailsFiles(argumentsOf<page_args::FolderFiles>(args));
       }},
      {MainPage::offlineSubFolders, "PatientsSubFolderListDesktop",
       [](const PageArguments& args) -> QWidget* {
         return new PatientsSubFolderListDesktop(argumentsOf<page_args::OfflineSubFolders>(args));
       }},
      {MainPage::offlineFolderFiles, "DesktopSubFolderFilesList",
       [](const PageArguments& args) -> QWidget* {
         return new DesktopSubFolderFilesList(argumentsOf<page_args::OfflineFolderFiles>(args));
       }},
      {MainPage::categoryFields, "DesktopManageFields",
       [](const PageArguments&) -> QWidget* {
         // The selected category is read when the page is built, not when it was asked for. With
         // no selection, the fields screen gets a default-constructed CategoryData.
         return new DesktopManageFields(
             CatalogStore::shared().selectedCategory().value_or(CategoryData{}));
       }},
  };
  return entries;
}

// Test factories keyed by page. pageFactoryOf looks here before the table, and only
// setPageFactoryForTest changes the map.
std::map<MainPage, PageFactory>& testPageFactories() {
  static std::map<MainPage, PageFactory> factories;
  return factories;
}

const PageEntry& entryOf(MainPage page) {
  for (const PageEntry& entry : pageTable())
    if (entry.page == page) return entry;
  return pageTable().front();
}

// A test factory wins even over a table row that has its own factory. Without one, the row's make
// is returned, which may be empty.
PageFactory pageFactoryOf(MainPage page) {
  auto it = testPageFactories().find(page);
  if (it != testPageFactories().end()) return it->second;
  return entryOf(page).make;
}

}  // namespace

QString pageClassName(MainPage page) { return QString::fromLatin1(entryOf(page).className); }

// True when the chosen factory, test or table, is callable.
bool isPageBuilt(MainPage page) { return bool(pageFactoryOf(page)); }

QWidget* makePage(MainPage page, const PageArguments& args) {
  const PageFactory make = pageFactoryOf(page);
  // With no factory, home_widgets::pendingScreen gets the page's class name, so the screen shown
  // still names the one that was asked for.
  QWidget* screen = make ? make(args) : home_widgets::pendingScreen(pageClassName(page), false);
  // A name the factory already set is kept. Otherwise the screen is named after its class, e.g.
  // "DesktopHome".
  if (screen->objectName().isEmpty()) screen->setObjectName(pageClassName(page));
  return screen;
}

void setPageFactoryForTest(MainPage page, PageFactory factory) {
  // An empty factory erases the entry rather than being stored. A stored empty function would be
  // returned by pageFactoryOf ahead of the table row, and isPageBuilt would report the page as
  // unbuilt.
  if (factory)
    testPageFactories()[page] = std::move(factory);
  else
    testPageFactories().erase(page);
}

// ---- Record forms ----------------------------------------------------------------

QString entryFormName(UseCaseType kind) {
  // doctor breaks out of the switch and falls through to the patient form below, as does any value
  // the switch does not list.
  switch (kind) {
    case UseCaseType::personalPhotos:
      return QStringLiteral("DesktopAddPersonalPhotos");
    case UseCaseType::research:
      return QStringLiteral("DesktopAddResearch");
    case UseCaseType::excel:
      return QStringLiteral("DesktopAddExcel");
    case UseCaseType::doctor:
      break;
  }
  return QStringLiteral("DesktopAddPatients");
}

std::optional<QSize> entryFormBox(UseCaseType kind) {
  // Only the doctor kind, which makeEntryForm maps to the patient form, has a fixed box. Every
  // other form sizes itself from its own hints.
  if (kind == UseCaseType::doctor) return QSize(490, 700);
  return std::nullopt;
}

QWidget* makeEntryForm(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record) {
  switch (kind) {
    case UseCaseType::personalPhotos:
      return new DesktopAddPersonalPhotos(record);
    case UseCaseType::research:
      return new DesktopAddResearch(record);
    case UseCaseType::excel:
      return new DesktopAddExcel(record);
    case UseCaseType::doctor:
      break;
  }
  return new DesktopAddPatients(record);
}

ui::Route* showEntryDialog(QWidget* context, QWidget* form, std::optional<QSize> box) {
  // The box is the form's size where the window has room for it; a shorter
  // window gets a shorter dialog (the form scrolls its inputs and keeps its
  // button in view) rather than one that runs past the window's edge.
  if (box) {
    form->setFixedWidth(box->width());
    form->setMaximumHeight(box->height());
    // The minimum is the box height capped at 320. For the 490 x 700 box, the form can shrink from
    // 700 down to 320 in a short window, but no further.
    form->setMinimumHeight(qMin(box->height(), 320));
  }
  // Without a box, the panel takes the form's preferred width, raised to at least its minimum: a
  // sizeHint width of 400 with a minimum of 450 gives 450.
  const int width = box ? box->width() : form->sizeHint().expandedTo(form->minimumSize()).width();
  auto* frame = new home_widgets::DialogPanel(width, 24);
  frame->setObjectName(QStringLiteral("entryFormDialog"));
  // No margins and no spacing beyond the form, so the form fills the whole DialogPanel.
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(form);
  // With no context, the root navigator is used.
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  // Passes true, whereas showAudioRecorderDialog passes false for the one dialog that a click
  // beside it must not close.
  return navigator->showDialog(frame, true);
}

ui::Route* showEntryForm(QWidget* context, UseCaseType kind,
                         const std::optional<ListPatientsResponseDatum>& record) {
  return showEntryDialog(context, makeEntryForm(kind, record), entryFormBox(kind));
}

QWidget* makeDiseaseDialog(std::optional<Disease> disease) {
  return new DesktopAddDiseases(std::move(disease));
}

// ---- Full screens pushed over the main view ---------------------------------------

namespace {

// Each factory is empty until a test sets one. While it is empty, the matching make or open
// function builds the real screen.
ExcelViewerFactory& excelFactory() {
  static ExcelViewerFactory f;
  return f;
}
FilePreviewFactory& previewFactory() {
  static FilePreviewFactory f;
  return f;
}
AudioRecorderFactory& recorderFactory() {
  static AudioRecorderFactory f;
  return f;
}

// Owns `screen` until it is pushed. With no navigator, the screen is deleted here and the task
// yields nullopt; a null screen also gives nullopt.
QCoro::Task<std::optional<QVariant>> push(QWidget* context, QWidget* screen) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator || !screen) {
    delete screen;
    co_return std::nullopt;
  }
  ui::Route* route = navigator->push(screen);
  // If the route has already finished when push returns, its stored result is used. Only an
  // unfinished route is awaited, and the value that finished carries then replaces the stored one.
  QVariant result = route->result();
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  co_return result;
}

}  // namespace

void setExcelViewerFactory(ExcelViewerFactory factory) { excelFactory() = std::move(factory); }
void setFilePreviewFactory(FilePreviewFactory factory) { previewFactory() = std::move(factory); }
void setAudioRecorderFactory(AudioRecorderFactory factory) {
  recorderFactory() = std::move(factory);
}

ui::Route* openRecord(QWidget* context, const ListPatientsResponseDatum& record) {
  const QString name = record.nameOfPatient.value_or(QString());
  const QString folderId = record.folderId.value_or(QString());
  // Spreadsheet records skip the page system and get the grid editor pushed over the navigator of
  // `context`.
  if (home_records::_getUseCaseFromPatient(record) == UseCaseType::excel) {
    ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
    if (!navigator) return nullptr;
    // Not awaited: the route goes back to the caller, which can hand it to reloadWhenClosed.
    return navigator->push(makeExcelViewer({name, folderId, columnsOf(record)}));
  }
  // Other records switch the main view's page through PageState with RecordFolders arguments,
  // which argumentsOf later passes to DesktopPatientsDetailsFolder. No route exists for this case.
  PageState::shared().open(page_args::RecordFolders{folderId, name});
  return nullptr;
}

void reloadWhenClosed(ui::Route* route, QWidget* list, std::function<void()> reload) {
  if (!route || !list) return;
  // With `list` as the connection's context, Qt drops the connection when the list is destroyed,
  // so reload never runs for a deleted list. reload is moved into the lambda.
  QObject::connect(route, &ui::Route::finished, list, [list, reload = std::move(reload)] {
    // A navigator that is being torn down has no routes left.
    const ui::Navigator* navigator = ui::Navigator::of(list);
    if (navigator && navigator->depth() > 0) reload();
  });
}

QList<GridColumn> columnsOf(const ListPatientsResponseDatum& record) {
  QList<GridColumn> columns;
  // A categoryData that is missing or not an array gives no columns.
  if (!record.categoryData.isArray()) return columns;
  for (const json::Value& entry : record.categoryData.toArray()) {
    GridColumn column;
    // Each array entry yields exactly one column, so column positions follow the list. An object
    // fills id, text and type where each has the expected JSON type; a string becomes the heading;
    // any other entry gives an empty column. [{"id":3,"text":"Age"},"Notes",5] gives three
    // columns: id 3 "Age", "Notes", and a blank one.
    if (entry.isObject()) {
      const json::Object& fields = entry.toObject();
      const json::Value id = fields.value(QStringLiteral("id"));
      if (id.isInteger()) column.id = id.toInteger();
      const json::Value text = fields.value(QStringLiteral("text"));
      if (text.isString()) column.text = text.toString();
      const json::Value type = fields.value(QStringLiteral("type"));
      if (type.isString()) column.type = type.toString();
    } else if (entry.isString()) {
      column.text = entry.toString();
    }
    columns.append(column);
  }
  return columns;
}

QWidget* makeExcelViewer(const ExcelViewerArgs& args) {
  if (excelFactory()) return excelFactory()(args);
  return new DesktopExcelViewer(args);
}

QCoro::Task<std::optional<QVariant>> openExcelViewer(QWidget* context, ExcelViewerArgs args) {
  QWidget* screen = makeExcelViewer(args);
  co_return co_await push(context, screen);
}

QCoro::Task<std::optional<QVariant>> openFilePreview(QWidget* context, FilePreviewArgs args) {
  // A test factory receives the whole args; FilePreView takes the path and the name separately.
  QWidget* screen =
      previewFactory() ? previewFactory()(args) : new FilePreView(args.path, args.name);
  co_return co_await push(context, screen);
}

QWidget* makeAudioRecorder(const AudioRecorderArgs& args) {
  if (recorderFactory()) return recorderFactory()(args);
  return new AudioRecordingScreen(args.targetFolder);
}

QCoro::Task<std::optional<QVariant>> openAudioRecorder(QWidget* context, AudioRecorderArgs args) {
  // The screen is built before the navigator is known, and push deletes it when there is none.
  co_return co_await push(context, makeAudioRecorder(args));
}

QCoro::Task<std::optional<QVariant>> showAudioRecorderDialog(QWidget* context,
                                                             AudioRecorderArgs args) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  // Checked before the screen is built, so no recorder is created without a navigator to show it.
  if (!navigator) co_return std::nullopt;
  QWidget* screen = makeAudioRecorder(args);
  screen->setFixedSize(kAudioRecorderDialogSize);
  // The corner radius is set only on the real recorder; a widget from a test factory gets just the
  // fixed size.
  if (auto* recorder = qobject_cast<AudioRecordingScreen*>(screen))
    recorder->setCornerRadius(kAudioRecorderDialogRadius);
  // Only the recorder's own close ends it: a stray click beside it would
  // throw a running recording away.
  ui::Route* route = navigator->showDialog(screen, false);
  QVariant result = route->result();
  // Same reasoning as in push: a route already finished keeps its stored result, and only an
  // unfinished one is awaited.
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  co_return result;
}

}  // namespace vexo::routes
