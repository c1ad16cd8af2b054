#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "controller/main_page.h"
#include "controller/page_state.h"
#include "model/disease.h"
#include "model/patient_records.h"
#include "model/use_case.h"

// The one place that builds screens: the root screens, every page of the
// main view with its arguments, the record forms, the dialogs that forms
// open and the full screens pushed over the main view. A screen that is not in this build is shown
// as a stand-in that names it; a page never falls back to another page.
namespace ui {
class Route;
}

namespace vexo {
class SignUpSuccessDialog;
}

namespace vexo::routes {

// ---- Root screens ------------------------------------------------------------
// Built afresh each time navigation goes to them.
QWidget* makeSplash();
QWidget* makeLogin();
QWidget* makeMainView();
// The account screens the sign-in screen leads to: pushed over it, they
// leave by popping back to it or by putting a new sign-in screen in their
// place.
QWidget* makeSignUp();
QWidget* makeForgotPassword();
// The dialog the sign-up screen shows once the account for `email` is made;
// it tells through its signal when the user goes on to sign in.
SignUpSuccessDialog* makeSignUpSuccess(const QString& email);

// ---- Pages of the main view ----------------------------------------------------
// The class name of a page's screen.
QString pageClassName(MainPage page);
// Whether the page's screen is in this build.
bool isPageBuilt(MainPage page);
// A new screen for the page, opened with its arguments. A page whose screen
// is not in this build gets a placeholder named after the screen's class.
QWidget* makePage(MainPage page, const PageArguments& args);
using PageFactory = std::function<QWidget*(const PageArguments& args)>;
// Tests: puts a factory in place of a page's own (an empty one restores it).
void setPageFactoryForTest(MainPage page, PageFactory factory);

// ---- Record forms ----------------------------------------------------------------
// The add form of a kind (no record) or its edit form (with the record):
// DesktopAddPatients, DesktopAddPersonalPhotos, DesktopAddResearch, DesktopAddExcel.
QWidget* makeEntryForm(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record);
// The class name of a kind's form.
QString entryFormName(UseCaseType kind);
// The patient form sits in a box 490 x 700; the others size themselves.
std::optional<QSize> entryFormBox(UseCaseType kind);
// Shows a kind's add form (no record) or edit form as a modal dialog over the
// navigator of `context`: corner radius 24, no margins, content clipped; a
// click outside closes it. Its route finishes however it closes (the caller
// reloads its list then).
ui::Route* showEntryForm(QWidget* context, UseCaseType kind,
                         const std::optional<ListPatientsResponseDatum>& record);
// The same for a form already made (`box`: its fixed size, if any).
ui::Route* showEntryDialog(QWidget* context, QWidget* form, std::optional<QSize> box);

// The disease dialog: adds a disease (none given) or renames `disease`.
QWidget* makeDiseaseDialog(std::optional<Disease> disease);

// ---- Full screens pushed over the main view ---------------------------------------
// A column of a record's spreadsheet: its id, its heading and, at times, its
// kind of cell.
struct GridColumn {
  std::optional<qint64> id;
  QString text;
  QString type;
  bool operator==(const GridColumn&) const = default;
};
// A record's spreadsheet columns: its "category_data" list of {"id", "text",
// at times "type"}; none when it holds no list.
QList<GridColumn> columnsOf(const ListPatientsResponseDatum& record);
// Opens a record as the record lists do: a spreadsheet record (its exact
// "useCase") in the spreadsheet editor pushed over `context`, any other
// record in its folders view (page 11). Gives the editor's route, whose
// `finished` tells the list that the editor closed (it may have changed or
// copied records); none when the page changed instead.
ui::Route* openRecord(QWidget* context, const ListPatientsResponseDatum& record);
// Runs `reload` on `list` when the screen of `route` (a record form, the
// spreadsheet editor, the preview) closes, unless `list` is gone or no
// longer on a navigator by then. Nothing for no route.
void reloadWhenClosed(ui::Route* route, QWidget* list, std::function<void()> reload);
// DesktopExcelViewer, the spreadsheet grid editor: the title, the grid's path
// (a grid file or a record folder) and the record's columns (empty when it
// has none).
struct ExcelViewerArgs {
  QString title;
  QString path;
  QList<GridColumn> columns;
};
// FilePreView: a drive file by its path (the object name in the cloud; on the
// device a full path or one under the device root), with its name.
struct FilePreviewArgs {
  QString path;
  QString name;
};
// AudioRecordingScreen: the folder the recording goes into.
struct AudioRecorderArgs {
  QString targetFolder;
};

// The tests' seams: a factory put in place of a screen's own (an empty one
// restores DesktopExcelViewer, FilePreView or AudioRecordingScreen).
using ExcelViewerFactory = std::function<QWidget*(const ExcelViewerArgs&)>;
using FilePreviewFactory = std::function<QWidget*(const FilePreviewArgs&)>;
using AudioRecorderFactory = std::function<QWidget*(const AudioRecorderArgs&)>;
void setExcelViewerFactory(ExcelViewerFactory factory);
void setFilePreviewFactory(FilePreviewFactory factory);
void setAudioRecorderFactory(AudioRecorderFactory factory);

// The spreadsheet editor as the home page pushes it: the registered one, else
// DesktopExcelViewer.
QWidget* makeExcelViewer(const ExcelViewerArgs& args);
// The recorder: the registered one, else AudioRecordingScreen.
QWidget* makeAudioRecorder(const AudioRecorderArgs& args);

// Each pushes its screen over the navigator of `context` and gives the
// result the screen closed with; none when nothing was pushed.
QCoro::Task<std::optional<QVariant>> openExcelViewer(QWidget* context, ExcelViewerArgs args);
QCoro::Task<std::optional<QVariant>> openFilePreview(QWidget* context, FilePreviewArgs args);
QCoro::Task<std::optional<QVariant>> openAudioRecorder(QWidget* context, AudioRecorderArgs args);
// The recorder as the folder files view shows it: a modal dialog of 460 x 600
// with corners rounded by 20 px that a click beside it does not close. Gives
// the result it closed with; none when there is no navigator.
inline constexpr QSize kAudioRecorderDialogSize{460, 600};
inline constexpr qreal kAudioRecorderDialogRadius = 20;
QCoro::Task<std::optional<QVariant>> showAudioRecorderDialog(QWidget* context,
                                                             AudioRecorderArgs args);

}  // namespace vexo::routes
