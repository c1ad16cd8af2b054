// The folder of the library (or program) that holds a given address: where
// a plug-in finds the files it ships beside itself.
#ifndef VEXO_PLUGIN_MODULE_FOLDER_H_
#define VEXO_PLUGIN_MODULE_FOLDER_H_

#include <QString>

namespace vexo::plugin {

// The folder of the module that contains `address` (a function of the
// caller's own library); the program's folder when the system cannot say.
QString moduleFolder(const void* address);

}  // namespace vexo::plugin

#endif  // VEXO_PLUGIN_MODULE_FOLDER_H_
