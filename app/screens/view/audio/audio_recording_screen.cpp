/*
 * Records a voice note and hands it on for processing. The constructor builds a title bar over a
 * stack of three views (starting spinner, error panel, recorder) and starts recording at once.
 * Every change of the state flags, error_, interruption_ or level_ ends in _rebuild, which picks
 * the view and sets every text, colour and button. Recorder calls are awaited coroutines that hold
 * the screen in a QPointer and stop if it is gone, while busy_ disables the controls during each
 * call. Complete hands the file to AudioProcessingManager and pops the route with true. The cross,
 * Escape and Back cancel an open recording and pop with no result.
 */
#include "view/audio/audio_recording_screen.h"

#include <ui_engine/ui_app.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/rounded_panel.h"
#include "controls/spinner.h"
#include "services/audio/voice_note_files.h"
#include "services/platform/audio_recorder.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/audio/audio_error_state.h"
#include "view/audio/audio_level_display.h"
#include "view/audio/recorder_button.h"

namespace vexo {
namespace {

constexpr int kGap = 20;  // between the card, the level display and the controls

// Ends a recording that is thrown away, then lets the recorder go. The
// recorder outlives the screen until its cancel has answered.
QCoro::Task<void> cancelAndRelease(QPointer<AudioRecorder> recorder) {
  // A screen without a recorder, or a recorder already destroyed, leaves nothing to cancel.
  if (!recorder) co_return;
  try {
    co_await recorder->cancel();
  } catch (const std::exception& e) {
    log(lcAudio(), QStringLiteral("Cancelling the recording failed: ") + describeFailure(e));
  }
  // The recorder is released even after a failed cancel. It is checked again because it may have
  // been destroyed during the await.
  if (recorder) recorder->deleteLater();
}

QLabel* makeLabel(const QString& text, const QFont& font, const QString& sheet, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setStyleSheet(palette::sheet(sheet));
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

AudioRecordingScreen::AudioRecordingScreen(QString folderId, QWidget* parent)
    : QWidget(parent), folderId_(std::move(folderId)) {
  setObjectName(QStringLiteral("AudioRecordingScreen"));
  // Strong focus lets Escape and Back reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // The background is painted by paintEvent alone, rounded when cornerRadius_ is set.
  setAttribute(Qt::WA_NoSystemBackground);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildTitleBar());

  // The order of the three views does not matter: _rebuild selects them by widget.
  body_ = new QStackedLayout;
  spinnerView_ = new QWidget(this);
  spinnerView_->setObjectName(QStringLiteral("recorderStarting"));
  auto* spinnerBox = new QVBoxLayout(spinnerView_);
  spinnerBox->addWidget(new Spinner(36, palette::recorderIdle, 3.0, spinnerView_), 0,
                        Qt::AlignCenter);
  errorView_ = new AudioErrorState(this);
  recorderView_ = _buildRecorderView();
  body_->addWidget(spinnerView_);
  body_->addWidget(errorView_);
  body_->addWidget(recorderView_);
  column->addLayout(body_, 1);

  // Without a configured source recorder_ stays null, and _startRecording then shows the error
  // panel.
  if (const AudioRecorderSource& source = audioRecorderSource()) recorder_ = source();

  // The timer keeps the elapsed time moving between amplitude reports; _onTick redraws only while
  // a recording is open.
  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshMs);
  connect(refresh_, &QTimer::timeout, this, &AudioRecordingScreen::_onTick);
  refresh_->start();

  // The views and labels reflect the current flags before the start. _startRecording runs up to
  // its first await and is not awaited.
  _rebuild();
  _startRecording();
}

AudioRecordingScreen::~AudioRecordingScreen() {
  closed_ = true;
  refresh_->stop();
  stopwatch_.stop();
  if (!recorder_) return;
  // Disconnected so that the recorder's later signals reach no slot of a screen being destroyed.
  disconnect(recorder_, nullptr, this, nullptr);
  // A recording that is still open (or still starting) is not kept.
  if (recording_ || paused_ || initializing_ || busy_)
    cancelAndRelease(recorder_);
  else
    recorder_->deleteLater();
  recorder_ = nullptr;
}

void AudioRecordingScreen::setCornerRadius(qreal radius) {
  cornerRadius_ = radius;
  update();
}

// ---- Rules -----------------------------------------------------------------------

double AudioRecordingScreen::levelOf(double dbfs) {
  // A NaN reading counts as silence.
  if (std::isnan(dbfs)) return 0.0;
  // Input at or above full scale (a clipping microphone) is full level.
  const double below = qBound(0.0, -dbfs, 45.0);
  // Levels are linear from -45 dBFS (0) to 0 dBFS (1). For example, -9 dBFS gives below = 9 and
  // (45 - 9) / 45 = 0.8, and -60 dBFS gives 0.
  return (45.0 - below) / 45.0;
}

QString AudioRecordingScreen::elapsedText(qint64 ms) {
  // Negative times show as 00:00, and minutes wrap at 60. For example, 3 725 000 ms (62 min 5 s)
  // shows as 02:05.
  const qint64 seconds = qMax<qint64>(0, ms) / 1000;
  return QStringLiteral("%1:%2")
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Pause, resume and stop are offered only while a recording is open and no recorder call is
// awaited.
bool AudioRecordingScreen::canPauseOrResume() const { return (recording_ || paused_) && !busy_; }

bool AudioRecordingScreen::canStop() const { return (recording_ || paused_) && !busy_; }

// Complete needs a closed recording with a path, so an open or paused one must be stopped first.
bool AudioRecordingScreen::canComplete() const {
  return !busy_ && !recording_ && !paused_ && recordedPath_.has_value();
}

// ---- Recording ---------------------------------------------------------------------

QCoro::Task<void> AudioRecordingScreen::_startRecording() {
  QPointer<AudioRecordingScreen> self(this);
  // The whole start works on the recorder it began with, held locally, even if recorder_ changes
  // during an await.
  AudioRecorder* recorder = recorder_;
  // Setting error_ moves the body from the spinner to the error panel, because error_ takes
  // precedence in _rebuild.
  auto fail = [this](const QString& reason) {
    initializing_ = false;
    error_ = QStringLiteral("Unable to start recording: ") + reason;
    log(lcAudio(), *error_);
    _rebuild();
  };
  if (!recorder) {
    fail(Exception(QStringLiteral("no audio recorder is available")).toString());
    co_return;
  }

  bool allowed = false;
  try {
    allowed = co_await recorder->hasPermission();
  } catch (const std::exception& e) {
    // A failed permission check is shown only if the screen still exists.
    if (self) fail(describeFailure(e));
    co_return;
  }
  if (!self) co_return;
  if (!allowed) {
    initializing_ = false;
    error_ = QStringLiteral("Microphone permission is required to record audio.");
    _rebuild();
    co_return;
  }

  try {
    // The name carries the start time in milliseconds, so each start gets its own file in the
    // current voice-notes folder.
    const QString path =
        QDir(voice_notes::currentFolder())
            .filePath(QStringLiteral("voice_note_%1.m4a").arg(QDateTime::currentMSecsSinceEpoch()));
    const RecordConfig config;
    co_await recorder->start(config, path);
    if (!self) co_return;
    // Level and failure signals are connected only after a successful start, so a failed start
    // never feeds the display.
    connect(recorder, &AudioRecorder::amplitude, this, &AudioRecordingScreen::_onAmplitude);
    connect(recorder, &AudioRecorder::failed, this, &AudioRecordingScreen::_onRecorderFailed);
    // The path chosen here is the one Complete uses, unless a stop or a failure later reports
    // another.
    recordedPath_ = path;
    // Elapsed time counts from the successful start, not from the permission prompt.
    stopwatch_.reset();
    stopwatch_.start();
    initializing_ = false;
    recording_ = true;
    paused_ = false;
  } catch (const std::exception& e) {
    if (!self) co_return;
    fail(describeFailure(e));
    co_return;
  }
  _rebuild();
}

void AudioRecordingScreen::_onAmplitude(double dbfs) {
  // Reports that come after a stop, a pause or the screen's end change nothing.
  if (closed_ || !recording_) return;
  level_ = levelOf(dbfs);
  _rebuild();
}

void AudioRecordingScreen::_onRecorderFailed(const QString& message, const QString& keptPath) {
  if (closed_) return;
  log(lcAudio(), QStringLiteral("The recording stopped by itself: ") + message);
  stopwatch_.stop();
  level_ = 0.0;
  recording_ = false;
  paused_ = false;
  // interruption_ makes the card read "RECORDING INTERRUPTED". If the recorder kept a file, that
  // file becomes the path Complete hands on; otherwise the error panel replaces the recorder.
  interruption_ = message;
  if (keptPath.isEmpty())
    error_ = QStringLiteral("The recording failed and nothing of it could be kept: ") + message;
  else
    recordedPath_ = keptPath;
  _rebuild();
}

void AudioRecordingScreen::_onTick() {
  // A paused recording is redrawn as well, but its stopwatch stands still, so the time shown does
  // not move.
  if (closed_ || !isVisible()) return;
  if (recording_ || paused_) _rebuild();
}

QCoro::Task<void> AudioRecordingScreen::_pauseOrResume() {
  if (!canPauseOrResume() || !recorder_) co_return;
  QPointer<AudioRecordingScreen> self(this);
  AudioRecorder* recorder = recorder_;
  // Setting busy_ disables pause, stop and complete for the length of the call; the rebuild shows
  // that before the await.
  busy_ = true;
  _rebuild();
  try {
    if (paused_) {
      co_await recorder->resume();
      if (!self) co_return;
      stopwatch_.start();
      paused_ = false;
      recording_ = true;
    } else {
      co_await recorder->pause();
      if (!self) co_return;
      stopwatch_.stop();
      paused_ = true;
      recording_ = false;
    }
  } catch (const std::exception& e) {
    // On failure the flags keep their earlier values and only busy_ is cleared, so the same action
    // can be tried again.
    log(lcAudio(),
        QStringLiteral("Pausing or resuming the recording failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  busy_ = false;
  _rebuild();
}

QCoro::Task<void> AudioRecordingScreen::_stop() {
  if (!canStop() || !recorder_) co_return;
  QPointer<AudioRecordingScreen> self(this);
  AudioRecorder* recorder = recorder_;
  busy_ = true;
  _rebuild();
  try {
    // When the recorder returns no path, the path chosen at the start is kept.
    const std::optional<QString> path = co_await recorder->stop();
    if (!self) co_return;
    stopwatch_.stop();
    level_ = 0.0;
    if (path) recordedPath_ = *path;
    recording_ = false;
    paused_ = false;
  } catch (const std::exception& e) {
    // A failed stop leaves the recording marked open, so Stop stays enabled.
    log(lcAudio(), QStringLiteral("Stopping the recording failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  busy_ = false;
  _rebuild();
}

void AudioRecordingScreen::_complete() {
  // Repeats canComplete's conditions for the direct call.
  if (closed_ || busy_ || recording_ || paused_) return;
  const QFileInfo file(recordedPath_.value_or(QString()));
  // The file must exist on disk. A recording that wrote nothing shows the error panel, asking the
  // user to record again.
  if (!recordedPath_ || !file.isFile()) {
    error_ = QStringLiteral("No recording found. Please record again.");
    _rebuild();
    return;
  }
  AppStores& stores = AppStores::instance();
  // Processing goes on after the screen closes. A throw here keeps the screen open on the error
  // panel with the reason.
  try {
    stores.get<AudioProcessingManager>().startProcessing(file.fileName(), *recordedPath_,
                                                         stores.get<DriveProvider>(), folderId_);
  } catch (const std::exception& e) {
    log(lcAudio(), QStringLiteral("Handing the recording on failed: ") + describeFailure(e));
    error_ = describeFailure(e);
    _rebuild();
    return;
  }
  // "Audio saved" is told once the recording is stored in its folder
  // (voice_note_notices), not before: an upload that fails is told instead.
  _close(QVariant(true));
}

void AudioRecordingScreen::_back() {
  if (closed_) return;
  // Only an open recording is cancelled here. recorder_ is set to null so that the destructor does
  // not release the same recorder a second time.
  if ((recording_ || paused_) && recorder_) {
    disconnect(recorder_, nullptr, this, nullptr);
    cancelAndRelease(recorder_);
    recorder_ = nullptr;
    recording_ = false;
    paused_ = false;
  }
  _close(QVariant());
}

void AudioRecordingScreen::_close(const QVariant& result) {
  // Timers and signals stop before the pop, which may destroy the screen. The recorder is left for
  // the destructor to cancel or release.
  closed_ = true;
  refresh_->stop();
  stopwatch_.stop();
  if (recorder_) disconnect(recorder_, nullptr, this, nullptr);
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, result);
}

// ---- Look ------------------------------------------------------------------------------

void AudioRecordingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a radius the whole rectangle is filled. With one, only the rounded shape is filled and
  // the corners stay unpainted.
  if (cornerRadius_ <= 0) {
    p.fillRect(rect(), palette::recorderBackground);
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  p.fillPath(shape, palette::recorderBackground);
}

void AudioRecordingScreen::keyPressEvent(QKeyEvent* event) {
  // Escape and Back act like the cross: they cancel an open recording and close with no result.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    _back();
    return;
  }
  QWidget::keyPressEvent(event);
}

QWidget* AudioRecordingScreen::_buildTitleBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("recorderTitleBar"));
  bar->setFixedHeight(60);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(0);
  auto* close = new QPushButton(bar);
  close->setObjectName(QStringLiteral("recorderClose"));
  close->setFixedSize(40, 40);
  close->setIcon(icons::icon(Icon::close, palette::white, 22));
  close->setIconSize(QSize(22, 22));
  close->setCursor(Qt::PointingHandCursor);
  close->setFocusPolicy(Qt::NoFocus);
  close->setToolTip(QStringLiteral("Close"));
  close->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { border: none; border-radius: 20px; background: transparent; }"
                     "QPushButton:hover { background: @whiteGlass; }")));
  connect(close, &QPushButton::clicked, this, [this] { _back(); });
  row->addWidget(close);
  row->addStretch(1);
  auto* title = makeLabel(QStringLiteral("Record Audio"), text_styles::cardTitle(),
                          QStringLiteral("color: @white;"), bar);
  title->setObjectName(QStringLiteral("recorderTitle"));
  title->setAlignment(Qt::AlignCenter);
  row->addWidget(title);
  row->addStretch(1);
  row->addSpacing(40);  // as wide as the cross, so that the title sits in the middle
  return bar;
}

QWidget* AudioRecordingScreen::_buildRecorderView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("recorderView"));
  auto* outer = new QHBoxLayout(view);
  outer->setContentsMargins(24, 12, 24, 20);
  auto* content = new QWidget(view);
  // The content column is capped at 420 pixels wide however wide the window is.
  content->setMaximumWidth(420);
  outer->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* card = new RoundedPanel(16, palette::recorderCard, palette::whiteFaint, content);
  card->setObjectName(QStringLiteral("recorderStatusCard"));
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(16, 14, 16, 14);
  cardColumn->setSpacing(4);
  cardLabel_ = makeLabel(QString(), text_styles::kicker(), QString(), card);
  cardLabel_->setObjectName(QStringLiteral("recorderCardLabel"));
  timeLabel_ = makeLabel(elapsedText(0), text_styles::recorderTime(),
                         QStringLiteral("color: @white;"), card);
  timeLabel_->setObjectName(QStringLiteral("recorderTime"));
  cardLine_ = makeLabel(QString(), text_styles::caption().font(),
                        QStringLiteral("color: @whiteDim;"), card);
  cardLine_->setObjectName(QStringLiteral("recorderCardLine"));
  cardLine_->setWordWrap(true);
  cardColumn->addWidget(cardLabel_);
  cardColumn->addWidget(timeLabel_);
  cardColumn->addWidget(cardLine_);
  // This stretch and the one at the end keep the column vertically centred.
  column->addStretch(1);
  column->addWidget(card);
  column->addSpacing(kGap);

  levelDisplay_ = new AudioLevelDisplay(content);
  column->addWidget(levelDisplay_, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  statusWord_ = makeLabel(QString(), text_styles::subheading(), QString(), content);
  statusWord_->setObjectName(QStringLiteral("recorderStatusWord"));
  column->addWidget(statusWord_);
  column->addSpacing(kGap);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(12);
  pauseButton_ =
      new RecorderButton(Icon::pause, QStringLiteral("Pause"), palette::whiteGlass, content);
  pauseButton_->setObjectName(QStringLiteral("recorderPause"));
  stopButton_ = new RecorderButton(Icon::stop, QStringLiteral("Stop"), palette::red600, content);
  stopButton_->setObjectName(QStringLiteral("recorderStop"));
  // The coroutines' tasks are discarded; each checks its own conditions on entry, so extra clicks
  // while busy do nothing.
  connect(pauseButton_, &QAbstractButton::clicked, this, [this] { _pauseOrResume(); });
  connect(stopButton_, &QAbstractButton::clicked, this, [this] { _stop(); });
  controls->addWidget(pauseButton_);
  controls->addWidget(stopButton_);
  column->addLayout(controls);
  column->addSpacing(12);
  completeButton_ = new RecorderButton(
      Icon::sparkle, QStringLiteral("Complete and Start Transcript"), palette::blue600, content);
  completeButton_->setObjectName(QStringLiteral("recorderComplete"));
  connect(completeButton_, &QAbstractButton::clicked, this, [this] { _complete(); });
  column->addWidget(completeButton_);
  column->addSpacing(12);
  auto* note = makeLabel(
      QStringLiteral(
          "The audio, transcript, and summary will continue processing in the background."),
      text_styles::detail(), QStringLiteral("color: @whiteDim;"), content);
  note->setObjectName(QStringLiteral("recorderNote"));
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch(1);
  return view;
}

void AudioRecordingScreen::_rebuild() {
  // error_ takes precedence over initializing_, so a failed start shows the error panel rather
  // than the spinner.
  if (error_) {
    errorView_->setMessage(*error_);
    body_->setCurrentWidget(errorView_);
  } else if (initializing_) {
    body_->setCurrentWidget(spinnerView_);
  } else {
    body_->setCurrentWidget(recorderView_);
  }

  // A paused recording is still in progress: the card keeps its running
  // texts and the status word tells the pause.
  const bool open = recording_ || paused_;
  const QColor labelColor = open ? palette::recorderLive : palette::recorderDone;
  // The card reads "interrupted" only once the recording is no longer open.
  const bool interrupted = !open && interruption_.has_value();
  cardLabel_->setText(open          ? QStringLiteral("RECORDING IN PROGRESS")
                      : interrupted ? QStringLiteral("RECORDING INTERRUPTED")
                                    : QStringLiteral("RECORDING COMPLETE"));
  // The interrupted label takes the paused colour instead of the done colour.
  cardLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"),
                                           {interrupted ? palette::recorderPaused : labelColor}));
  cardLine_->setText(
      open          ? QStringLiteral("Recording started automatically")
      : interrupted ? QStringLiteral("Stopped: %1. What was recorded is kept.").arg(*interruption_)
                    : QStringLiteral("Ready to process and transcribe"));
  // A stopped stopwatch keeps its total, so after a stop the card shows the recording's length.
  timeLabel_->setText(elapsedText(stopwatch_.elapsedMs()));

  const AudioLevelDisplay::Mode mode = paused_      ? AudioLevelDisplay::Mode::paused
                                       : recording_ ? AudioLevelDisplay::Mode::recording
                                                    : AudioLevelDisplay::Mode::idle;
  levelDisplay_->setMode(mode);
  // setLevel ignores a repeated level, so a tick that redraws with the same level_ does not
  // restart the ease.
  levelDisplay_->setLevel(level_);
  statusWord_->setText(paused_      ? QStringLiteral("Paused")
                       : recording_ ? QStringLiteral("Listening...")
                                    : QStringLiteral("Stopped"));
  // The status word takes the disc colour of the same mode.
  statusWord_->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1;"), {AudioLevelDisplay::discColorOf(mode)}));

  pauseButton_->setText(paused_ ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  pauseButton_->setGlyph(paused_ ? Icon::play : Icon::pause);
  pauseButton_->setEnabled(canPauseOrResume());
  stopButton_->setEnabled(canStop());
  completeButton_->setEnabled(canComplete());
  // Emitted on every rebuild, including each tick and each amplitude report.
  emit stateChanged();
}

}  // namespace vexo
