#pragma once

#include <QString>

namespace vexo::bundled_fonts {

// Registers the fonts shipped in `fontsDir` (*.ttf, *.otf) with the font
// database; nothing is fetched. Returns how many were registered.
int registerAll(const QString& fontsDir);

// Names the folder whose fonts the app registers; nothing is read yet.
// Registering them sets up the system's font configuration, work that a
// first screen without text has no use for.
void useFolder(const QString& fontsDir);

// Starts registerAll of the named folder on a worker (nothing when no folder
// is named or it has been started). The splash screen draws no text, so the
// start-up starts it after the first frame; the first screen with text
// waits for it.
void startRegistering();
// Names `fontsDir` and starts registering it.
void startRegistering(const QString& fontsDir);

// Returns once the fonts of the named folder are registered: at once when
// they already are, after the worker when it runs, and registering them
// here when nobody has started them. Also called before the application
// object goes away, so that no worker is left inside the font database.
void waitUntilRegistered();

}  // namespace vexo::bundled_fonts
