/*
 * Holds the folder palette in a function-local static, built on the first call and handed out by
 * reference afterwards.
 */
#include "utils/global_colors.h"

namespace vexo::global_colors {

const QStringList& folderColor() {
  static const QStringList palette = {
      QStringLiteral("#8f8f8f"), QStringLiteral("#ac725e"), QStringLiteral("#d06b64"),
      QStringLiteral("#f83a22"), QStringLiteral("#fa573c"), QStringLiteral("#ff7537"),
      QStringLiteral("#ffad46"), QStringLiteral("#42d692"), QStringLiteral("#16a765"),
      QStringLiteral("#7bd148"), QStringLiteral("#b3dc6c"), QStringLiteral("#fbe983"),
      QStringLiteral("#fad165"), QStringLiteral("#92e1c0"), QStringLiteral("#9fe1e7"),
      QStringLiteral("#9fc6e7"), QStringLiteral("#4986e7"), QStringLiteral("#9a9cff"),
      QStringLiteral("#b99aff"), QStringLiteral("#cabdbf"), QStringLiteral("#cca6ac"),
      QStringLiteral("#f691b2"), QStringLiteral("#cd74e6"), QStringLiteral("#a47ae2"),
  };
  // C++ initializes a function-local static once even when two threads make the first call
  // together, so every caller gets the same list.
  return palette;
}

}  // namespace vexo::global_colors
