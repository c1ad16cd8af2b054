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
Q_DECLARE_LOGGING_CATEGORY(lcAudio)    // "vexo.audio": recording, voice notes, AI, playback
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // "vexo.ui": the screens
// The plug-ins log in areas of their own, beside these: "vexo.plugin.cloud"
// (sign-in and storage requests), "vexo.plugin.pdf" (the PDF workers, e.g.
// one ended past its time, processor time or memory) and
// "vexo.plugin.loader" (a plug-in's work library that did not load).

// Writes one plain line of `area` to the developer log when the area's
// info level is on: through Qt's logging, in the area's category, so that
// the one message handler (installLogHandler) masks it and the line shows
// its area ("vexo.sync: ...", or as QT_MESSAGE_PATTERN says).
void log(const QLoggingCategory& area, const QString& line);
// The same at the debug level: written only when a rule turns it on.
void logDebug(const QLoggingCategory& area, const QString& line);
// A line of the app's own area (lcApp).
void log(const QString& line);

// Installs the one message handler of the process (at start-up; the first
// line logged installs it too). Every message passes it, whatever its
// category: the app's areas, the plug-ins' ("vexo.plugin.pdf", ...) and
// Qt's own warnings. It masks every secret in the text
// (secrets::maskSecrets) and hands the masked message on to the handler
// that was there before (Qt's own writes it to standard error, formatted
// by QT_MESSAGE_PATTERN; by default "<category>: <text>"). Installed once:
// later calls do nothing.
void installLogHandler();

// Tests: every masked line of the app's and the plug-ins' areas ("vexo.")
// also goes to `sink` while it is set.
void setLogSink(std::function<void(const QString&)> sink);

}  // namespace vexo
