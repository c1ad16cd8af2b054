#pragma once

#include <QSize>
#include <QWidget>
#include <optional>

#include "model/json.h"
#include "model/patient_records.h"
#include "model/use_case.h"

// The screens of the record forms and the spreadsheet editor that the home
// pages open. Each entry names the screen's class; until a screen exists its
// entry builds a stand-in that shows the class name.
namespace vexo::home_forms {

// The add form of a kind (no record) or its edit form (with the record):
// DesktopAddPatients, DesktopAddPersonalPhotos, DesktopAddResearch, DesktopAddExcel.
QWidget* entryForm(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record);
// The class name of a kind's form.
QString entryFormName(UseCaseType kind);
// The patient form sits in a box 490 x 700; the others size themselves.
std::optional<QSize> entryFormBox(UseCaseType kind);

// The spreadsheet grid editor DesktopExcelViewer, pushed as a full screen:
// title, grid path (a grid file or a folder), columns (a list; empty when the
// record has none).
QWidget* excelViewer(const QString& title, const QString& path, const json::Value& columns);

}  // namespace vexo::home_forms
