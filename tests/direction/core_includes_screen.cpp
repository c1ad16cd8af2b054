// Compiled against the core library alone. It must not compile: the core's
// include root holds no screen folder, so this include is not found.
#include "controller/drive_provider.h"
#include "view/routes.h"

int coreIncludesScreen() { return 0; }
