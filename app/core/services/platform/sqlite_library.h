#pragma once

#include <QCoro/QCoroTask>

namespace vexo {

// The SQLite engine shipped by the SQLite library plug-in (channel
// "vexo/sqlite"): initialised once at start-up. The app opens no database.
class SqliteLibrary {
 public:
  // Returns the SQLite version text.
  static QCoro::Task<QString> initialize();
};

}  // namespace vexo
