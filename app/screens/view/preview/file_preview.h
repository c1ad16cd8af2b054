#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "controls/look/icons.h"

class QVariantAnimation;

namespace vexo {

class AudioPlayer;
class DriveProvider;
class PdfPageView;
class PreviewHeader;
class Veil;

// FilePreView, the full screen that shows one drive file, pushed over the
// main view; it closes with no result.
//
// It makes a local copy of the file available (a new copy of a cloud
// object in the app's private preview folder, or the device file itself)
// and picks a viewer by the file's extension (see kindOf): a pan-and-zoom
// image, PDF pages, the text of a Word or text file, the audio insight view
// (AudioInsightView) for a recording with its transcript and summary, or a
// card that offers the system's default application. The header offers
// Download, Share and Open; a tap on free space slides it away and back.
//
//   opened ──▶ preparing (spinner) ──▶ viewer
//                   ▲          └────▶ error view ── Retry ──┘
//
// Preparing: the local file (preview_files::localFile); for audio, the
// transcript and summary beside it, then the player; for a PDF, the page
// view opens it; for DOCX and text, the text is read on a worker. A
// failure ends in the error view, "Failed to load file: " and the failure
// (the player: "Failed to prepare audio player: "). Results that arrive
// after the screen has closed are dropped.
//
// Download and Share raise the busy flag, which covers the screen with
// "Processing..." and disables the header; a failed share is told in a red
// snack bar. Open hands only documents to the system's default
// application and tells the user when that fails; any other file is saved
// where the user chooses instead.
class FilePreView : public QWidget {
  Q_OBJECT
 public:
  // ---- The file-kind table -------------------------------------------------
  enum class Viewer { image, pdf, text, audio, unavailable };
  struct Kind {
    Viewer viewer;
    Icon icon;
    QColor color;
  };
  // The row for an extension as extension() gives it (no dot, lower case).
  static Kind kindOf(const QString& extension);
  static Icon _getFileIcon(const QString& extension) { return kindOf(extension).icon; }
  static QColor _getFileColor(const QString& extension) { return kindOf(extension).color; }
  static bool _isAudioFile(const QString& extension);

  // A file on the app's drive (AppStores), by its drive path and name.
  FilePreView(QString path, QString name, QWidget* parent = nullptr);
  FilePreView(DriveProvider& drive, QString path, QString name, QWidget* parent = nullptr);
  ~FilePreView() override;

  // ---- State -------------------------------------------------------------------
  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  // The name's extension without its dot, lower-cased ("" for none).
  const QString& extension() const { return extension_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& errorText() const { return error_; }
  bool isBusy() const { return busy_; }
  bool isHeaderShown() const { return headerShown_; }
  const std::optional<QString>& localFile() const { return localFile_; }
  const std::optional<QString>& textContent() const { return textContent_; }
  const std::optional<QString>& transcriptText() const { return transcriptText_; }
  const std::optional<QString>& summaryText() const { return summaryText_; }
  const std::optional<QString>& transcriptPath() const { return transcriptPath_; }
  const std::optional<QString>& summaryPath() const { return summaryPath_; }
  // The player of an audio file; none for any other kind.
  AudioPlayer* audioPlayer() const { return player_; }
  qint64 duration() const { return duration_; }
  qint64 position() const { return position_; }
  bool isAudioReady() const { return audioReady_; }
  int pageCount() const { return pageCount_; }
  int currentPage() const { return currentPage_; }
  PreviewHeader* header() const { return header_; }

  // ---- Operations ----------------------------------------------------------------
  // Makes the local file available and prepares the viewer; Retry runs it again.
  QCoro::Task<void> _prepareFile();
  QCoro::Task<void> _download();
  QCoro::Task<void> _share();
  // Opens the local file with the system's default application (nothing
  // without one). A file that is not a document (UrlLauncher::isOpenableKind)
  // is saved instead, as Download does, after savedNotOpenedNotice.
  QCoro::Task<void> _openLocalFile();
  static QString savedNotOpenedNotice();
  // Saves the drive file at `path` (a transcript or summary) where the user chooses.
  QCoro::Task<void> _downloadRelatedFile(QString path);
  void _toggleActions();
  void _toggleAudioPlayback();
  void _seekAudio(double positionMs);

  // Tests: how the player loads a file (default: AudioPlayer::load); an
  // empty function restores the default.
  using PlayerLoader = std::function<QCoro::Task<void>(AudioPlayer& player, QString path)>;
  static void setPlayerLoaderForTest(PlayerLoader loader);

 signals:
  // A preparation ended, whatever its outcome.
  void prepared();
  void busyChanged(bool busy);
  // The player's duration, position, playing state or readiness changed.
  void audioChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> _loadAudioArtifacts();
  QCoro::Task<void> _prepareAudioPlayer();
  void setBusy(bool busy);
  void resetPreparedState();
  // Puts the body for the current state in place (spinner, error view, viewer).
  void rebuildBody();
  QWidget* _buildViewer();
  QWidget* _buildErrorView();
  // The recording's body: it shows the notes and the player, and asks this
  // screen to play, seek, download, share and open.
  QWidget* buildAudioInsight();
  QWidget* buildUnavailableCard();
  void relayout();

  DriveProvider& drive_;
  QString path_;
  QString name_;
  QString extension_;
  bool loading_ = true;
  std::optional<QString> error_;
  bool busy_ = false;
  bool headerShown_ = true;
  std::optional<QString> localFile_;
  std::optional<QString> textContent_;
  std::optional<QString> transcriptText_;
  std::optional<QString> summaryText_;
  std::optional<QString> transcriptPath_;
  std::optional<QString> summaryPath_;
  AudioPlayer* player_ = nullptr;
  qint64 duration_ = 0;
  qint64 position_ = 0;
  bool audioReady_ = false;
  QVariantAnimation* slide_ = nullptr;
  qreal headerOffset_ = 0;
  QPointer<PdfPageView> pdf_;
  int pageCount_ = 0;
  int currentPage_ = 1;
  // Each preparation's number: a later one supersedes an earlier.
  quint64 preparations_ = 0;

  PreviewHeader* header_ = nullptr;
  QWidget* body_ = nullptr;
  QPointer<QWidget> bodyContent_;
  Veil* veil_ = nullptr;
};

}  // namespace vexo
