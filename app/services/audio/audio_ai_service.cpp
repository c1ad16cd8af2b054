/*
 * Makes the AI client report itself as not configured. isConfigured gives false, and both requests
 * throw AudioAIException from _ensureConfigured before doing any work, so awaiting either one ends
 * in that exception.
 */
#include "services/audio/audio_ai_service.h"

namespace vexo {

AudioAIException::AudioAIException(const QString& message)
    : std::runtime_error(message.toStdString()) {}

AudioAIService::AudioAIService(QObject* parent) : QObject(parent) {}
AudioAIService::~AudioAIService() = default;

bool AudioAIService::isConfigured() const { return false; }

void AudioAIService::_ensureConfigured() const {
  throw AudioAIException(QStringLiteral("The AI service is not set up yet."));
}

QCoro::Task<QString> AudioAIService::transcribeAudio(QString, QString) {
  _ensureConfigured();
  co_return QString();
}

QCoro::Task<QString> AudioAIService::summarizeTranscript(QString) {
  _ensureConfigured();
  co_return QString();
}

}  // namespace vexo
