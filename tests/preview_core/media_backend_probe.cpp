// Starts as the app does, with Qt's plug-ins looked for only in the folder
// given, makes an audio player and loads a file; prints the outcome ("loaded"
// or the failure) after the back end chosen as its last two lines, and
// ends normally. With "play", a loaded file is then played until its
// position passes two seconds: the outcome is "played", or "stuck at N ms"
// when it has not within 30 s.
//   media_backend_probe PLUGIN_FOLDER AUDIO_FILE [play]
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "services/media/audio_player.h"
#include "services/media/media_backend.h"
#include "utils/exception.h"

namespace {

QCoro::Task<void> loadAndQuit(vexo::AudioPlayer* player, QString path, bool play,
                              QString* outcome) {
  try {
    co_await player->load(path);
    *outcome = QStringLiteral("loaded");
  } catch (const vexo::Exception& e) {
    *outcome = e.message();
    play = false;
  }
  if (!play) {
    QCoreApplication::quit();
    co_return;
  }
  constexpr qint64 kPlayedMs = 2000;
  QObject::connect(player, &vexo::AudioPlayer::positionChanged, player, [outcome](qint64 at) {
    if (at < kPlayedMs || *outcome != QLatin1String("loaded")) return;
    *outcome = QStringLiteral("played");
    QCoreApplication::quit();
  });
  QTimer::singleShot(30000, player, [player, outcome] {
    if (*outcome != QLatin1String("loaded")) return;
    *outcome = QStringLiteral("stuck at %1 ms").arg(player->position());
    QCoreApplication::quit();
  });
  player->play();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3 && !(argc == 4 && qstrcmp(argv[3], "play") == 0)) return 2;
  QCoreApplication::setLibraryPaths({QString::fromLocal8Bit(argv[1])});
  const std::optional<QString> chosen = vexo::media_backend::ensureChosen();
  vexo::AudioPlayer player;
  QString outcome;
  const QString file = QString::fromLocal8Bit(argv[2]);
  const bool play = argc == 4;
  QTimer::singleShot(0, &app, [&] { loadAndQuit(&player, file, play, &outcome); });
  app.exec();
  // The last two lines: the back end chosen and the outcome.
  std::printf("%s\n%s\n", qPrintable(chosen.value_or(QStringLiteral("none"))), qPrintable(outcome));
  return 0;
}
