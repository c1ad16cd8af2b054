#pragma once

#include <QString>

namespace vexo::bundled_fonts {

// Registers the fonts shipped in `fontsDir` (*.ttf, *.otf) with the font
// database; nothing is fetched. Returns how many were registered.
int registerAll(const QString& fontsDir);

// Starts registerAll on a worker. The splash screen draws no text, so the
// first frame does not wait for it; the first screen with text does.
void startRegistering(const QString& fontsDir);

// Returns once the fonts started above are registered (at once when none
// were started, or they already are). Also called before the application
// object goes away, so that no worker is left inside the font database.
void waitUntilRegistered();

}  // namespace vexo::bundled_fonts
