#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "view/audio/recording_stopwatch.h"

class QLabel;
class QStackedLayout;
class QTimer;

namespace vexo {

class AudioErrorState;
class AudioLevelDisplay;
class AudioRecorder;
class RecorderButton;

// Records one voice note from the microphone and hands it to the audio
// processing store. Recording starts as soon as the screen is made; the user
// pauses, resumes and stops it, then "Complete and Start Transcript" closes
// the screen with true and the store uploads, transcribes and summarises the
// note in the background. The cross, Escape and the system's back cancel a
// running recording and close the screen with no result. When the recorder
// ends a recording by itself (the microphone is gone, the disk is full), the
// clock stops, the card says why, and what was recorded is completed as after
// Stop.
//
// Shown full screen over the main view, or as the content of a dialog (then
// with rounded corners, see setCornerRadius).
class AudioRecordingScreen : public QWidget {
  Q_OBJECT
 public:
  // `folderId`: the folder the recording, its transcript and its summary go
  // into (a drive folder id or a full device path), handed on unchanged.
  explicit AudioRecordingScreen(QString folderId, QWidget* parent = nullptr);
  ~AudioRecordingScreen() override;

  const QString& folderId() const { return folderId_; }
  void setCornerRadius(qreal radius);

  // ---- State -----------------------------------------------------------------
  bool isInitializing() const { return initializing_; }
  bool isBusy() const { return busy_; }
  bool isRecording() const { return recording_; }
  bool isPaused() const { return paused_; }
  double level() const { return level_; }
  const std::optional<QString>& recordedPath() const { return recordedPath_; }
  const std::optional<QString>& error() const { return error_; }
  // Why the recorder ended the recording by itself, if it did.
  const std::optional<QString>& interruption() const { return interruption_; }
  qint64 elapsedMs() const { return stopwatch_.elapsedMs(); }

  // ---- Rules -----------------------------------------------------------------
  // The display level of an input level in dBFS: 0 at -45 dBFS and below,
  // rising linearly to 1 at full scale.
  static double levelOf(double dbfs);
  // Recorded time as "mm:ss", the minutes counted within the hour.
  static QString elapsedText(qint64 ms);

  static constexpr int kRefreshMs = 250;

  // ---- Actions (the controls run them) -----------------------------------------
  QCoro::Task<void> _pauseOrResume();
  QCoro::Task<void> _stop();
  void _complete();
  void _back();

  // Whether each control takes clicks now.
  bool canPauseOrResume() const;
  bool canStop() const;
  bool canComplete() const;

 signals:
  // Any state change the screen shows (tests wait on it).
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<void> _startRecording();
  void _onAmplitude(double dbfs);
  void _onRecorderFailed(const QString& message, const QString& keptPath);
  void _onTick();
  void _rebuild();
  void _close(const QVariant& result);
  QWidget* _buildTitleBar();
  QWidget* _buildRecorderView();

  QString folderId_;
  qreal cornerRadius_ = 0;

  AudioRecorder* recorder_ = nullptr;
  RecordingStopwatch stopwatch_;
  QTimer* refresh_ = nullptr;
  bool closed_ = false;

  bool initializing_ = true;
  bool busy_ = false;
  bool recording_ = false;
  bool paused_ = false;
  double level_ = 0.0;
  std::optional<QString> recordedPath_;
  std::optional<QString> error_;
  std::optional<QString> interruption_;

  // The views.
  QStackedLayout* body_ = nullptr;
  QWidget* spinnerView_ = nullptr;
  AudioErrorState* errorView_ = nullptr;
  QWidget* recorderView_ = nullptr;
  QLabel* cardLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QLabel* cardLine_ = nullptr;
  AudioLevelDisplay* levelDisplay_ = nullptr;
  QLabel* statusWord_ = nullptr;
  RecorderButton* pauseButton_ = nullptr;
  RecorderButton* stopButton_ = nullptr;
  RecorderButton* completeButton_ = nullptr;
};

}  // namespace vexo
