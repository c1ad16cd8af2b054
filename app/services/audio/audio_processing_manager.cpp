#include "services/audio/audio_processing_manager.h"

#include "services/audio/audio_ai_service.h"

namespace vexo {

AudioProcessingManager::AudioProcessingManager(QObject* parent)
    : QObject(parent), ai_(new AudioAIService(this)) {}

AudioProcessingManager::~AudioProcessingManager() = default;

void AudioProcessingManager::startProcessing(const QString&, const QString&, DriveProvider&,
                                             const QString&) {}

void AudioProcessingManager::dismissJob(const QString& id) {
  const auto removed = jobs_.removeIf([&](const AudioProcessingJob& job) { return job.id == id; });
  if (removed > 0) emit changed();
}

}  // namespace vexo
