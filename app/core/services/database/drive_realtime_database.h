#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

namespace vexo::realtime_database {

// Reads one node of the cloud project's realtime database once, over its
// REST interface: GET <database URL>/<path>.json with the signed-in user's
// ID token as "auth". The database URL is the setting "database_url". The
// whole exchange has a short deadline. Gives the node's JSON (null when the
// node does not exist); throws vexo::Exception when there is no database
// URL, no signed-in user, no answer in time or an answer other than 200.
QCoro::Task<QJsonValue> readNode(QString path);

// The deadline of one read (tests shorten it).
int& deadlineMs();

// The key under which the folder dialog's records keep a folder: its drive
// path with every ".", "#", "$", "[", "]" and "/" replaced by "_".
QString folderKey(const QString& drivePath);

}  // namespace vexo::realtime_database
