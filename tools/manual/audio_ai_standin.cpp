// The AI stand-in of the audio pipeline benchmark, as a process of its own:
// each transcription is answered with the size and SHA-256 of the file part
// it received; served on 127.0.0.1 until its standard input closes.
//
//   audio_ai_standin          prints "port <n>"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "standins/ai_standin.h"

using namespace vexo::test;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  AiStandIn::Options options;
  options.keepFileBytes = 0;
  AiStandIn ai(options);
  ai.setTranscriptionHandler([](const AiStandIn::Request& r) -> std::optional<AiStandIn::Reply> {
    if (r.parts.isEmpty()) return std::nullopt;
    const auto& file = r.parts.last();
    return AiStandIn::Reply::text("received " + QByteArray::number(file.size) + " bytes sha256 " +
                                  file.sha256);
  });
  std::printf("port %d\n", ai.port());
  std::fflush(stdout);
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[64];
    if (std::fread(buffer, 1, sizeof buffer, stdin) == 0) app.quit();
  });
  return app.exec();
}
