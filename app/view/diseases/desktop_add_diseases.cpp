#include "view/diseases/desktop_add_diseases.h"

// Stub: the dialog lands with the diseases screens.
namespace vexo {

DesktopAddDiseases::DesktopAddDiseases(std::optional<Disease>, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DesktopAddDiseases"));
}
DesktopAddDiseases::~DesktopAddDiseases() = default;

}  // namespace vexo
