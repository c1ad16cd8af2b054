// The PDF renderer's entry where the build has no renderer: it registers no
// channel, so every call on "vexo/pdf_render" ends as a missing plug-in.
#include <vexo_plugins/registrants.h>

void PdfRenderPluginRegisterWithRegistrar(UiPluginRegistrarRef /*registrar*/) {}
