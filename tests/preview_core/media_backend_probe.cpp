// Starts as the app does, with Qt's plug-ins looked for only in the folder
// given, makes an audio player and loads a file; prints the outcome ("loaded"
// or the failure) after the back end chosen as its last two lines, and
// ends normally.
//   media_backend_probe PLUGIN_FOLDER AUDIO_FILE
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "services/media/audio_player.h"
#include "services/media/media_backend.h"
#include "utils/exception.h"

namespace {

QCoro::Task<void> loadAndQuit(vexo::AudioPlayer* player, QString path, QString* outcome) {
  try {
    co_await player->load(path);
    *outcome = QStringLiteral("loaded");
  } catch (const vexo::Exception& e) {
    *outcome = e.message();
  }
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  QCoreApplication::setLibraryPaths({QString::fromLocal8Bit(argv[1])});
  const std::optional<QString> chosen = vexo::media_backend::ensureChosen();
  vexo::AudioPlayer player;
  QString outcome;
  const QString file = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(0, &app, [&] { loadAndQuit(&player, file, &outcome); });
  app.exec();
  // The last two lines: the back end chosen and the outcome.
  std::printf("%s\n%s\n", qPrintable(chosen.value_or(QStringLiteral("none"))), qPrintable(outcome));
  return 0;
}
