#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

#include "services/audio/voice_note_files.h"

namespace vexo {

// A failure of the AI service (or its settings); what() is the message.
class AudioAIException : public std::runtime_error {
 public:
  explicit AudioAIException(const QString& message, std::optional<int> status = std::nullopt);
  QString message() const { return QString::fromUtf8(what()); }
  // The status of the service's reply that refused the request, when one came.
  std::optional<int> status() const { return status_; }

 private:
  std::optional<int> status_;
};

namespace audio_ai {

inline constexpr char kTranscriptionModel[] = "gpt-4o-mini-transcribe";
inline constexpr char kSummaryModel[] = "gpt-4.1-mini";
inline constexpr char kSummaryPrompt[] =
    "Summarize the following recording transcript for a doctor. Return a concise clinical-style "
    "summary with sections: Overview, Key Points, Action Items.\n\nTranscript:\n";
// The public service; demos and tests name a loopback one in "ai_origin".
inline constexpr char kDefaultOrigin[] = "https://api.openai.com";
// The most the speech-to-text endpoint accepts (setting "ai_max_upload_bytes").
inline constexpr qint64 kDefaultMaxUploadBytes = 25LL * 1024 * 1024;
// How long a request may go without any progress (setting
// "ai_idle_timeout_ms").
inline constexpr int kDefaultIdleTimeoutMs = 10 * 60 * 1000;

// The text of a text-response reply: "output_text" when it is a non-empty
// string, else every non-empty "text" of the "content" lists inside
// "output", one a line, in order. Possibly empty; not trimmed.
QString extractOutputText(const QJsonObject& reply);
// The summary request's body: {"model", "input"} in that order, UTF-8.
// Megabytes for a long transcript: made on a worker.
QByteArray summaryRequestBody(const QString& transcript);
QByteArray summaryRequestBodyOfUtf8(const QByteArray& transcript);
// UTF-8 text trimmed as QString::trimmed() trims, without decoding more
// than its two ends (text that is not UTF-8 is decoded whole, its bad bytes
// replaced).
QByteArray trimmedUtf8(const QByteArray& text);
// What a failure of a transcription or summary means, in words for the
// doctor: never the service's address, reply or the system's error text
// (those go to the log).
QString failureForUser(const std::exception& failure);

}  // namespace audio_ai

// The client of the AI service's speech-to-text and text-response endpoints,
// at the setting "ai_origin" with the key "ai_api_key" (environment:
// VEXO_AI_API_KEY). No key is built in: without one every call fails before
// anything is sent.
class AudioAIService : public QObject {
  Q_OBJECT
 public:
  // A transcript as the audio pipeline takes it on: its text (trimmed,
  // UTF-8) and the body of its summary request, both made on the worker
  // that decoded the reply.
  struct Transcript {
    QByteArray text;
    QByteArray summaryRequest;
  };

  explicit AudioAIService(QObject* parent = nullptr);
  ~AudioAIService() override;

  bool isConfigured() const;
  // The transcript (trimmed) of the recording at `filePath`, whose bytes are
  // streamed from the file. A recording larger than the service accepts
  // fails before it is sent.
  QCoro::Task<QString> transcribeAudio(QString filePath, QString language = QString());
  // A short clinical summary (trimmed Markdown) of `transcript`; the
  // request is made on a worker.
  QCoro::Task<QString> summarizeTranscript(QString transcript);

  // The two calls as the pipeline makes them: the transcript comes back
  // ready for the summary, which sends the body it was given. With
  // `recorded` the file opened must be that file (nothing else took its
  // name meanwhile), or nothing is sent.
  QCoro::Task<Transcript> transcribeForSummary(
      QString filePath, std::optional<voice_notes::RecordingIdentity> recorded = std::nullopt);
  QCoro::Task<QString> summarize(QByteArray summaryRequest);

 private:
  void _ensureConfigured() const;
  // The body of a successful transcription reply.
  QCoro::Task<QByteArray> _transcriptionReply(
      QString filePath, QString language,
      std::optional<voice_notes::RecordingIdentity> recorded = std::nullopt);
  static QString _extractOutputText(const QJsonObject& reply) {
    return audio_ai::extractOutputText(reply);
  }
};

}  // namespace vexo
