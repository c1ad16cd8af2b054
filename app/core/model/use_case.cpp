/*
 * Maps each record kind to the name the backend keeps, to its log form, and to the label and
 * description a list shows. It also turns a received name back into a kind. An unknown or absent
 * name, and any value outside the four enumerators, falls back to the doctor kind.
 */
#include "model/use_case.h"

namespace vexo {

QString useCaseName(UseCaseType type) {
  switch (type) {
    case UseCaseType::doctor:
      return QStringLiteral("doctor");
    case UseCaseType::personalPhotos:
      return QStringLiteral("personalPhotos");
    case UseCaseType::research:
      return QStringLiteral("research");
    case UseCaseType::excel:
      return QStringLiteral("excel");
  }
  // Reached only for a value outside the four enumerators, which is then named as the doctor kind.
  return QStringLiteral("doctor");
}

QString toString(UseCaseType type) { return QStringLiteral("UseCaseType.") + useCaseName(type); }

UseCaseConfig UseCaseConfig::of(UseCaseType type) {
  switch (type) {
    case UseCaseType::personalPhotos:
      return {type, QStringLiteral("Personal Photos"),
              QStringLiteral("Organize your photos by events")};
    case UseCaseType::research:
      return {type, QStringLiteral("Research"), QStringLiteral("Manage your research documents")};
    case UseCaseType::excel:
      return {type, QStringLiteral("Excel"), QStringLiteral("Create and manage spreadsheets")};
    case UseCaseType::doctor:
      break;
  }
  return {UseCaseType::doctor, QStringLiteral("Doctor"), QStringLiteral("Manage patient records")};
}

UseCaseConfig UseCaseConfig::fromString(const std::optional<QString>& text) {
  // No text becomes an empty string, which matches no name below; "PersonalPhotos" lowers to
  // "personalphotos" and gives the photos kind.
  const QString lower = text ? text->toLower() : QString();
  if (lower == QLatin1String("personal_photos") || lower == QLatin1String("personalphotos"))
    return of(UseCaseType::personalPhotos);
  if (lower == QLatin1String("research")) return of(UseCaseType::research);
  if (lower == QLatin1String("excel")) return of(UseCaseType::excel);
  return of(UseCaseType::doctor);
}

}  // namespace vexo
