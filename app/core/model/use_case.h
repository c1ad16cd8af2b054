#pragma once

#include <QString>
#include <optional>

namespace vexo {

// The kind of a record; the backend keeps it by name in "useCase".
enum class UseCaseType { doctor, personalPhotos, research, excel };

// The name sent in "useCase": "doctor", "personalPhotos", "research", "excel".
QString useCaseName(UseCaseType type);
// "UseCaseType." followed by the name.
QString toString(UseCaseType type);

// What a list shows for a kind.
struct UseCaseConfig {
  UseCaseType type = UseCaseType::doctor;
  QString label;
  QString description;

  // Lower-cases the text and compares it whole: "personal_photos" and
  // "personalphotos", "research", "excel"; anything else and no text give
  // the doctor kind.
  static UseCaseConfig fromString(const std::optional<QString>& text);
  static UseCaseConfig of(UseCaseType type);
};

}  // namespace vexo
