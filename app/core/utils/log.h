#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace vexo {

// The areas of the developer log, one Qt logging category each. Every area
// writes its ordinary lines at the info level (on unless a rule turns them
// off) and its detail at the debug level (off unless a rule turns it on),
// so that one area can be followed on its own, e.g.
//   QT_LOGGING_RULES="vexo.sync.debug=true"      the phone sync's detail
//   QT_LOGGING_RULES="vexo.network.info=false"   no request lines
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // "vexo.app": start-up, the session, the stores
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)  // "vexo.network": the request layer and its clients
Q_DECLARE_LOGGING_CATEGORY(lcStorage)  // "vexo.storage": the drive, device folders, uploads, copies
Q_DECLARE_LOGGING_CATEGORY(lcSync)     // "vexo.sync": the phone sync and the cloud copy
Q_DECLARE_LOGGING_CATEGORY(
    lcAudio)                       // "vexo.audio": recording, voice notes, the AI service, playback
Q_DECLARE_LOGGING_CATEGORY(lcPdf)  // "vexo.pdf": PDF pages and their renderer
Q_DECLARE_LOGGING_CATEGORY(lcUi)   // "vexo.ui": the screens

// Writes one plain line of `area` to the developer log (standard output),
// when the area's info level is on, with every secret in it masked first
// (secrets::maskSecrets): tokens, keys and passwords never reach it.
void log(const QLoggingCategory& area, const QString& line);
// The same at the debug level: written only when a rule turns it on.
void logDebug(const QLoggingCategory& area, const QString& line);
// A line of the app's own area (lcApp).
void log(const QString& line);

// Tests: every line written also goes to `sink` while it is set.
void setLogSink(std::function<void(const QString&)> sink);

}  // namespace vexo
