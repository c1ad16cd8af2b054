#include "services/audio/audio_ai_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QUrl>
#include <functional>
#include <memory>

#include "services/api/body_excerpt.h"
#include "services/api/http_failure.h"
#include "services/api/http_request.h"
#include "services/audio/voice_note_files.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/on_worker.h"

namespace vexo {
namespace {

QString setting(const char* key) { return AppSettings::instance().value(QLatin1String(key)); }

// A finished recording read while it goes out: its size, asked for with
// every piece sent, is taken once (the file does not change; asking the
// system each time costs two calls a piece).
class FinishedFile : public QFile {
 public:
  using QFile::QFile;
  // Takes the size of the file now open.
  void settle() { size_ = QFile::size(); }
  qint64 size() const override { return size_ >= 0 ? size_ : QFile::size(); }

 private:
  qint64 size_ = -1;
};

QString apiKey() { return setting(settings_keys::kAiApiKey).trimmed(); }

QUrl endpoint(const QString& path) {
  QString origin = setting(settings_keys::kAiOrigin).trimmed();
  if (origin.isEmpty()) origin = QLatin1String(audio_ai::kDefaultOrigin);
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return QUrl(origin + path);
}

qint64 maxUploadBytes() {
  bool ok = false;
  const qint64 value = setting("ai_max_upload_bytes").toLongLong(&ok);
  return ok && value > 0 ? value : audio_ai::kDefaultMaxUploadBytes;
}

int idleTimeoutMs() {
  const int value = AppSettings::instance().intValue(QStringLiteral("ai_idle_timeout_ms"),
                                                     audio_ai::kDefaultIdleTimeoutMs);
  return value > 0 ? value : audio_ai::kDefaultIdleTimeoutMs;
}

QString durationText(int ms) {
  if (ms >= 60000 && ms % 60000 == 0) {
    const int minutes = ms / 60000;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
  }
  return QStringLiteral("%1 s").arg(double(ms) / 1000.0);
}

HttpRequest baseRequest(const QString& path) {
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint(path);
  request.addHeader("Authorization", "Bearer " + apiKey().toUtf8());
  // The key goes over https, or in clear text only to this machine.
  request.secretSetting = QLatin1String(settings_keys::kAiOrigin);
  request.deadline = HttpDeadline::idle(idleTimeoutMs());
  return request;
}

// Sends `request`; a service that shows no progress for the idle limit ends
// the call with a sentence that says so.
QCoro::Task<HttpReply> sendToService(HttpRequest request, QString what) {
  const int idle = request.deadline.receiveMs;
  try {
    co_return co_await http::send(std::move(request));
  } catch (const HttpFailure& failure) {
    if (!failure.isTimeout()) throw;
    throw AudioAIException(QStringLiteral("The AI service showed no progress for %1; the %2 was "
                                          "stopped.")
                               .arg(durationText(idle), what));
  }
}

// A file name as a quoted header parameter: quotes and line breaks escaped
// the way browsers do.
QByteArray quotedFileName(const QString& name) {
  QByteArray bytes = name.toUtf8();
  bytes.replace('\\', "\\\\");
  bytes.replace('"', "%22");
  bytes.replace('\r', "%0D");
  bytes.replace('\n', "%0A");
  return '"' + bytes + '"';
}

QHttpPart textPart(const QByteArray& name, const QByteArray& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"") + name + '"');
  part.setBody(value);
  return part;
}

// A summary reply read: its text (trimmed), or why it could not be read.
struct SummaryReply {
  QString text;
  QString failure;
};

SummaryReply readSummaryReply(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError)
    return {QString(), QStringLiteral("The summary reply is not JSON: ") + error.errorString()};
  if (!document.isObject())
    return {QString(), QStringLiteral("The summary reply is not a JSON object")};
  return {audio_ai::extractOutputText(document.object()).trimmed(), QString()};
}

}  // namespace

AudioAIException::AudioAIException(const QString& message, std::optional<int> status)
    : std::runtime_error(message.toStdString()), status_(status) {}

namespace audio_ai {

QString failureForUser(const std::exception& failure) {
  if (const auto* refused = dynamic_cast<const AudioAIException*>(&failure)) {
    // The service's own sentences (no progress, too large, no text, no key)
    // are said as they stand; a refusal's reply is not.
    if (!refused->status()) return refused->message();
    const int status = *refused->status();
    if (status == 401 || status == 403)
      return QStringLiteral("The AI service did not accept the app's key.");
    if (status == 413) return QStringLiteral("The recording is too large for the AI service.");
    if (status == 429) return QStringLiteral("The AI service is busy; try again later.");
    return QStringLiteral("The AI service could not do it (error %1).").arg(status);
  }
  if (dynamic_cast<const HttpFailure*>(&failure))
    return QStringLiteral("The AI service could not be reached.");
  return QStringLiteral("The transcript could not be made; the app's log says why.");
}

QString extractOutputText(const QJsonObject& reply) {
  const QJsonValue direct = reply.value(QLatin1String("output_text"));
  if (direct.isString() && !direct.toString().isEmpty()) return direct.toString();
  const QJsonValue output = reply.value(QLatin1String("output"));
  if (!output.isArray()) return QString();
  QString result;
  for (const QJsonValue& element : output.toArray()) {
    if (!element.isObject()) continue;
    const QJsonValue content = element.toObject().value(QLatin1String("content"));
    if (!content.isArray()) continue;
    for (const QJsonValue& piece : content.toArray()) {
      if (!piece.isObject()) continue;
      const QJsonValue text = piece.toObject().value(QLatin1String("text"));
      if (!text.isString() || text.toString().isEmpty()) continue;
      if (!result.isEmpty()) result += QLatin1Char('\n');
      result += text.toString();
    }
  }
  return result;
}

namespace {

// `text` as the inside of a JSON string, the way Qt's compact JSON writes
// it: quote, backslash and control characters escaped, the rest as it is.
void appendJsonEscaped(QByteArray& out, QByteArrayView text) {
  static const char hex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15]};
          out.append(escaped, sizeof escaped);
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

QByteArray trimmedUtf8(const QByteArray& text) {
  // Text that is not UTF-8 goes the long way: its bad bytes become U+FFFD.
  if (!QByteArrayView(text).isValidUtf8()) return QString::fromUtf8(text).trimmed().toUtf8();
  // The characters at the two ends are decoded one by one, the rest is
  // taken as it is.
  const auto isSpaceAt = [&text](qsizetype at, qsizetype length) {
    const QString character = QString::fromUtf8(text.constData() + at, length);
    return !character.isEmpty() && character.at(0).isSpace();
  };
  const auto lengthAt = [&text](qsizetype at) -> qsizetype {
    const auto lead = static_cast<unsigned char>(text.at(at));
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  qsizetype begin = 0;
  while (begin < text.size() && isSpaceAt(begin, lengthAt(begin))) begin += lengthAt(begin);
  qsizetype end = text.size();
  while (end > begin) {
    qsizetype start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text.at(start)) & 0xC0) == 0x80) --start;
    if (!isSpaceAt(start, end - start)) break;
    end = start;
  }
  if (begin == 0 && end == text.size()) return text;
  return text.sliced(begin, end - begin);
}

QByteArray summaryRequestBodyOfUtf8(const QByteArray& transcript) {
  // The service gets the keys in this order; one buffer, written once.
  const QByteArrayView prompt(kSummaryPrompt);
  QByteArray body;
  body.reserve(transcript.size() + transcript.size() / 16 + prompt.size() + 64);
  body += "{\"model\":\"";
  body += kSummaryModel;
  body += "\",\"input\":\"";
  appendJsonEscaped(body, prompt);
  appendJsonEscaped(body, transcript);
  body += "\"}";
  return body;
}

QByteArray summaryRequestBody(const QString& transcript) {
  return summaryRequestBodyOfUtf8(transcript.toUtf8());
}

}  // namespace audio_ai

AudioAIService::AudioAIService(QObject* parent) : QObject(parent) {}
AudioAIService::~AudioAIService() = default;

bool AudioAIService::isConfigured() const { return !apiKey().isEmpty(); }

void AudioAIService::_ensureConfigured() const {
  if (isConfigured()) return;
  throw AudioAIException(QStringLiteral(
      "The AI service key is missing: set \"ai_api_key\" in the settings file or the "
      "environment variable VEXO_AI_API_KEY."));
}

QCoro::Task<QByteArray> AudioAIService::_transcriptionReply(
    QString filePath, QString language, std::optional<voice_notes::RecordingIdentity> recorded) {
  _ensureConfigured();
  const QFileInfo info(filePath);
  auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  auto* file = new FinishedFile(multipart.get());
  // Never through a link: the recording is the app's own file.
  if (!voice_notes::openPlainFile(*file, filePath))
    throw Exception(
        QStringLiteral("Cannot read %1: it is missing, a link or not a file").arg(info.fileName()));
  if (recorded) {
    const std::optional<voice_notes::FileStatus> opened = voice_notes::statusOf(*file);
    if (!opened || !(opened->identity == *recorded))
      throw Exception(
          QStringLiteral("Cannot read %1: it is no longer the recorded file").arg(info.fileName()));
  }
  file->settle();
  const qint64 limit = maxUploadBytes();
  if (file->size() > limit)
    throw AudioAIException(
        QStringLiteral("The recording is too large for transcription (%1 bytes; the service "
                       "accepts at most %2).")
            .arg(file->size())
            .arg(limit));

  multipart->append(textPart("model", audio_ai::kTranscriptionModel));
  multipart->append(textPart("response_format", "text"));
  if (!language.isEmpty()) multipart->append(textPart("language", language.toUtf8()));
  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                     "form-data; name=\"file\"; filename=" + quotedFileName(info.fileName()));
  filePart.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
  filePart.setBodyDevice(file);  // read a piece at a time while it goes out
  multipart->append(filePart);

  HttpRequest request = baseRequest(QStringLiteral("/v1/audio/transcriptions"));
  // A connection of its own, closed once the reply is read.
  request.addHeader("Connection", "close");
  request.multipart = multipart.get();
  request.owner = this;
  const HttpReply reply =
      co_await sendToService(std::move(request), QStringLiteral("transcription"));
  if (!reply.isSuccess())
    throw AudioAIException(QStringLiteral("Transcription failed (") +
                               QString::number(reply.status) + QStringLiteral("): ") +
                               bodyExcerpt(reply.body),
                           reply.status);
  co_return reply.body;
}

QCoro::Task<QString> AudioAIService::transcribeAudio(QString filePath, QString language) {
  QByteArray body = co_await _transcriptionReply(std::move(filePath), std::move(language));
  // A transcript can run to megabytes: decoded on a worker, where the reply
  // is let go too.
  std::function<QString()> decode = [body = std::move(body)] {
    return QString::fromUtf8(body).trimmed();
  };
  const QString text = co_await onWorker(std::move(decode));
  if (text.isEmpty()) throw AudioAIException(QStringLiteral("Transcription returned empty text."));
  co_return text;
}

QCoro::Task<AudioAIService::Transcript> AudioAIService::transcribeForSummary(
    QString filePath, std::optional<voice_notes::RecordingIdentity> recorded) {
  QByteArray body = co_await _transcriptionReply(std::move(filePath), QString(), recorded);
  // Decoded, trimmed and made into the summary's request on one worker,
  // which also lets the reply go: tens of megabytes are freed there, not on
  // the UI thread. (Named: GCC mishandles a lambda made inside a co_await
  // expression.)
  std::function<Transcript()> prepare = [body = std::move(body)] {
    Transcript prepared;
    prepared.text = audio_ai::trimmedUtf8(body);
    if (!prepared.text.isEmpty())
      prepared.summaryRequest = audio_ai::summaryRequestBodyOfUtf8(prepared.text);
    return prepared;
  };
  Transcript transcript = co_await onWorker(std::move(prepare));
  if (transcript.text.isEmpty())
    throw AudioAIException(QStringLiteral("Transcription returned empty text."));
  co_return transcript;
}

QCoro::Task<QString> AudioAIService::summarizeTranscript(QString transcript) {
  _ensureConfigured();
  std::function<QByteArray()> build = [transcript] {
    return audio_ai::summaryRequestBody(transcript);
  };
  QByteArray body = co_await onWorker(std::move(build));
  co_return co_await summarize(std::move(body));
}

QCoro::Task<QString> AudioAIService::summarize(QByteArray summaryRequest) {
  _ensureConfigured();
  HttpRequest request = baseRequest(QStringLiteral("/v1/responses"));
  request.addHeader("Content-Type", "application/json");
  request.body = std::move(summaryRequest);
  // Megabytes go out for a long transcript: sent from the request thread,
  // which frees them once sent, and not a piece a turn of the UI loop.
  request.receiveOffThread = true;
  request.owner = this;
  HttpReply reply = co_await sendToService(std::move(request), QStringLiteral("summary"));
  if (!reply.isSuccess())
    throw AudioAIException(QStringLiteral("Summarization failed (") +
                               QString::number(reply.status) + QStringLiteral("): ") +
                               bodyExcerpt(reply.body),
                           reply.status);
  // Parsed on a worker, where the reply is let go too: it can be large.
  std::function<SummaryReply()> read = [body = std::move(reply.body)] {
    return readSummaryReply(body);
  };
  SummaryReply summary = co_await onWorker(std::move(read));
  if (!summary.failure.isEmpty()) throw Exception(summary.failure);
  if (summary.text.isEmpty())
    throw AudioAIException(QStringLiteral("Summarization returned empty text."));
  co_return std::move(summary.text);
}

}  // namespace vexo
