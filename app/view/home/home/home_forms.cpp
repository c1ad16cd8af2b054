#include "view/home/home/home_forms.h"

#include "view/home/home/home_widgets.h"

namespace vexo::home_forms {

QString entryFormName(UseCaseType kind) {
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
  if (kind == UseCaseType::doctor) return QSize(490, 700);
  return std::nullopt;
}

QWidget* entryForm(UseCaseType kind, const std::optional<ListPatientsResponseDatum>& record) {
  Q_UNUSED(record);
  // The forms land with the records-entry screens; each then takes the
  // record to edit (or none) here.
  QWidget* form = home_widgets::pendingScreen(entryFormName(kind), false);
  form->setMinimumSize(entryFormBox(kind).value_or(QSize(490, 600)));
  return form;
}

QWidget* excelViewer(const QString& title, const QString& path, const json::Value& columns) {
  Q_UNUSED(title);
  Q_UNUSED(path);
  Q_UNUSED(columns);
  // DesktopExcelViewer lands with the spreadsheet editor.
  return home_widgets::pendingScreen(QStringLiteral("DesktopExcelViewer"), true);
}

}  // namespace vexo::home_forms
