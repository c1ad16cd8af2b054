#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <stdexcept>

namespace vexo {

// A failure of the AI service (or its settings); what() is the message.
class AudioAIException : public std::runtime_error {
 public:
  explicit AudioAIException(const QString& message);
  QString message() const { return QString::fromUtf8(what()); }
};

// The client of the AI service's speech-to-text and text-response endpoints,
// at the setting "ai_origin" with the key "ai_api_key".
class AudioAIService : public QObject {
  Q_OBJECT
 public:
  explicit AudioAIService(QObject* parent = nullptr);
  ~AudioAIService() override;

  bool isConfigured() const;
  // The transcript (trimmed) of the recording at `filePath`.
  QCoro::Task<QString> transcribeAudio(QString filePath, QString language = QString());
  // A short clinical summary (trimmed Markdown) of `transcript`.
  QCoro::Task<QString> summarizeTranscript(QString transcript);

 private:
  void _ensureConfigured() const;
};

}  // namespace vexo
