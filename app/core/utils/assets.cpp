/*
 * Joins an asset key to the engine's asset folder, or to the build's source folder when the engine
 * gives none.
 */
#include "utils/assets.h"

#include <ui_engine/ui_channels.h>

namespace vexo::assets {

QString path(const QString& key) {
  QString root = ui::assetsPath();
#ifdef VEXO_SOURCE_ASSETS
  if (root.isEmpty()) root = QStringLiteral(VEXO_SOURCE_ASSETS);
#endif
  return root + QLatin1Char('/') + key;
}

}  // namespace vexo::assets
