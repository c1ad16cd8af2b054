#pragma once

#include <QString>

namespace vexo::assets {

// The file of an asset key such as "asstes/icons/vexologo.png". Outside a
// running engine (tests) the source tree's asset folder is used.
QString path(const QString& key);

}  // namespace vexo::assets
