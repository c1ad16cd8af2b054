/*
 * Shows one drive file full screen: a header with back, download, share and open actions over a
 * body chosen by the file's extension. The body can be an image viewer, a PDF page view, a text
 * card, the recording's AudioInsightView, or a "not available" card. The constructor starts
 * _prepareFile, which fetches a local copy and loads the content for that kind. rebuildBody then
 * swaps the body's content according to loading_, error_ and localFile_. A preparation counter
 * lets a stale run notice it has been replaced. Player signals update duration_ and position_ and
 * emit audioChanged, which the audio view reads. setBusy drives the veil, and a click on free
 * space slides the header away.
 */
#include "view/preview/file_preview.h"

#include <ui_engine/ui_app.h>

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "controller/drive_provider.h"
#include "controller/preview_files.h"
#include "controls/drive_file_transfers.h"
#include "controls/elided_label.h"
#include "controls/home_style.h"
#include "controls/image_viewer.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "controls/veil.h"
#include "services/documents/docx_text.h"
#include "services/media/audio_player.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/pdf_renderer.h"
#include "services/platform/share_client.h"
#include "services/platform/url_launcher.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/file_kinds.h"
#include "utils/log.h"
#include "view/preview/audio_insight_view.h"
#include "view/preview/pdf_page_view.h"
#include "view/preview/preview_header.h"
#include "view/preview/selectable_text_view.h"

namespace vexo {
namespace {

// Narrower than this, the header's actions are round icon buttons.
constexpr int kCompactBelow = 700;
// These are the widest the text card and the PDF card may grow. A wider window leaves margins on
// both sides.
constexpr int kTextCardWidth = 800;
constexpr int kPdfCardWidth = 900;

// A process-wide hook: when a loader is set, _prepareAudioPlayer uses it instead of
// AudioPlayer::load. It stays set for every later preview.
FilePreView::PlayerLoader& playerLoader() {
  static FilePreView::PlayerLoader loader;
  return loader;
}

// The message of a failure meant for the user, without the "Exception: "
// that the log shows.
QString messageOf(const std::exception& failure) {
  // The app's own Exception carries a message for the user. Any other exception falls back to
  // what().
  if (auto* e = dynamic_cast<const Exception*>(&failure)) return e->message();
  return QString::fromUtf8(failure.what());
}

// A white card with rounded corners.
class Card : public QFrame {
 public:
  explicit Card(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName(QStringLiteral("previewCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(palette::sheet(QStringLiteral(
        "#previewCard { background: @white; border: 1px solid @slate200; border-radius: 16px; }")));
  }
};

// `content` centred in its space, at most `maxWidth` wide, with a margin.
QWidget* centredColumn(QWidget* content, int maxWidth, bool fillHeight) {
  // The side stretches have factor 1 and the content has factor maxWidth (for example 900). The
  // content therefore takes nearly all the spare room up to its maximum width, and the rest is
  // split evenly, which centres it.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(24, 24, 24, 24);
  row->addStretch(1);
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding,
                         fillHeight ? QSizePolicy::Expanding : QSizePolicy::Maximum);
  // Filling cards get no alignment, so they fill the height. The others are centred vertically at
  // their own height.
  row->addWidget(content, maxWidth, fillHeight ? Qt::Alignment() : Qt::AlignVCenter);
  row->addStretch(1);
  return holder;
}

QPushButton* filledButton(const QString& label, const QColor& color, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::emphasis());
  button->setFixedHeight(44);
  button->setStyleSheet(
      palette::sheet(QStringLiteral("QPushButton { color: @white; background: @1; border: none;"
                                    " border-radius: 10px; padding: 0 22px; }"
                                    " QPushButton:hover { background: @2; }"),
                     {color, color.darker(112)}));
  return button;
}

QLabel* label(const QString& text, const QFont& font, const QString& sheet, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setStyleSheet(palette::sheet(sheet));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Saves the drive file at `path` where the user chooses and says how it
// went. A device file given by its full path (the offline explorer's) is
// copied from where it lies; anything else goes through the drive.
QCoro::Task<void> saveDriveFile(DriveProvider& drive, QPointer<QWidget> context, QString fileName,
                                QString path) {
  // Only the device backend, given an absolute path, copies directly. A relative device path or
  // any other backend goes through the drive download, which handles its own dialog and messages.
  if (drive.backend() != StorageBackend::device || !drive_path::isAbsolute(path)) {
    co_await downloadDriveFile(drive, context, fileName, path);
    co_return;
  }
  try {
    const std::optional<QString> chosen = co_await FileDialogs::getSavePath(fileName);
    if (!chosen) {
      // Cancelling the dialog is not a failure, so no toast is shown.
      log(lcUi(), QStringLiteral("User cancelled"));
      co_return;
    }
    // The user chose this place: a link there is written through.
    co_await device_tree::copyFileAsync(path, *chosen, device_tree::FinalLink::follow);
    log(lcUi(), QStringLiteral("✅ File saved: ") + *chosen);
    revealInFileManager(*chosen);
    if (context) messages::toast(context, QStringLiteral("File saved: ") + fileName);
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("downloadFile error: ") + describeFailure(e));
    if (context)
      messages::toast(context, QStringLiteral("Download failed: ") + describeFailure(e),
                      messages::ToastKind::error);
  }
}

}  // namespace

// ---- The file-kind table ----------------------------------------------------------

FilePreView::Kind FilePreView::kindOf(const QString& extension) {
  // The lookups are exact and case-sensitive against these lowercase lists. The first matching
  // rule wins, and anything unmatched gets the generic file icon with no viewer.
  static const QStringList images = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic"};
  static const QStringList videos = {"mp4", "mov", "avi", "mkv"};
  if (images.contains(extension)) return {Viewer::image, Icon::image, palette::kindBlue};
  if (extension == QLatin1String("pdf")) return {Viewer::pdf, Icon::pdf, palette::kindRed};
  if (extension == QLatin1String("docx")) return {Viewer::text, Icon::document, palette::kindGrey};
  if (extension == QLatin1String("txt")) return {Viewer::text, Icon::file, palette::kindGrey};
  if (_isAudioFile(extension)) return {Viewer::audio, Icon::audio, palette::kindOrange};
  // Videos, .doc files and spreadsheets get their own icons but no viewer, so they land on the
  // "not available" card.
  if (videos.contains(extension)) return {Viewer::unavailable, Icon::video, palette::kindPurple};
  if (extension == QLatin1String("doc"))
    return {Viewer::unavailable, Icon::document, palette::kindGrey};
  if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx"))
    return {Viewer::unavailable, Icon::tableThin, palette::kindGrey};
  return {Viewer::unavailable, Icon::file, palette::kindGrey};
}

bool FilePreView::_isAudioFile(const QString& extension) {
  static const QStringList audio = {"mp3", "wav", "m4a", "aac"};
  return audio.contains(extension);
}

QString FilePreView::savedNotOpenedNotice() {
  return QStringLiteral(
      "Only documents are opened: save this file and check it before you open it");
}

void FilePreView::setPlayerLoaderForTest(PlayerLoader loader) {
  // This replaces the shared loader for every preview created afterwards, not just one.
  playerLoader() = std::move(loader);
}

// ---- Construction -----------------------------------------------------------------

FilePreView::FilePreView(QString path, QString name, QWidget* parent)
    : FilePreView(AppStores::instance().get<DriveProvider>(), std::move(path), std::move(name),
                  parent) {}

// The extension is taken from the display name, not the path. It selects the viewer, the header's
// icon and the audio artifacts.
FilePreView::FilePreView(DriveProvider& drive, QString path, QString name, QWidget* parent)
    : QWidget(parent),
      drive_(drive),
      path_(std::move(path)),
      name_(std::move(name)),
      extension_(file_kinds::bareExtensionOf(name_)) {
  setObjectName(QStringLiteral("FilePreView"));

  // A recording's header icon uses the strong text colour instead of its orange kind colour.
  const Kind kind = kindOf(extension_);
  const PreviewHeader::Kind headerKind{
      kind.icon, kind.viewer == Viewer::audio ? palette::textStrong : kind.color, extension_};
  header_ = new PreviewHeader(name_, headerKind, this);
  connect(header_, &PreviewHeader::backRequested, this, [this] {
    // Back pops this route only when a navigator is found for this widget; otherwise the click
    // does nothing.
    if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
  });
  connect(header_, &PreviewHeader::downloadRequested, this, [this] { _download(); });
  connect(header_, &PreviewHeader::shareRequested, this, [this] { _share(); });
  connect(header_, &PreviewHeader::openRequested, this, [this] { _openLocalFile(); });

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("previewBody"));
  // Opaque: the header slides away under it.
  body_->setAttribute(Qt::WA_StyledBackground, true);
  body_->setStyleSheet(palette::sheet(QStringLiteral("#previewBody { background: @slate50; }")));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  // The body is raised above the header so that, as the header slides down, it passes behind the
  // body.
  body_->raise();

  // The veil stays hidden until setBusy(true), and it also catches presses meant for the page
  // underneath.
  veil_ = new Veil(Veil::frosted(), QStringLiteral("Processing..."), this);

  // The header's slide: 300 ms, ease in and out, from its place to twice
  // its height down.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(300);
  slide_->setStartValue(0.0);
  // relayout multiplies this value by the header's height. At 2.0 the header's top sits two
  // heights down, entirely behind the opaque body.
  slide_->setEndValue(2.0);
  slide_->setEasingCurve(home_style::easeInOut());
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    headerOffset_ = value.toReal();
    relayout();
  });

  // Only a recording has a player: nothing else touches the media back end.
  if (kind.viewer == Viewer::audio) {
    // The player's signals only store the latest values and emit audioChanged. The audio view
    // redraws from that signal.
    player_ = new AudioPlayer(this);
    connect(player_, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
      duration_ = ms;
      emit audioChanged();
    });
    connect(player_, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
      position_ = ms;
      emit audioChanged();
    });
    connect(player_, &AudioPlayer::playingChanged, this, [this] { emit audioChanged(); });
  }

  _prepareFile();
}

FilePreView::~FilePreView() {
  // The viewers go before the player and the state they read.
  delete body_;
  // With body_ null, any later rebuildBody returns at once instead of touching a deleted widget.
  body_ = nullptr;
}

// ---- Preparing --------------------------------------------------------------------

void FilePreView::resetPreparedState() {
  // Clears everything a previous run produced, so a retry starts from nothing. The header is reset
  // to page 1 of 0.
  localFile_.reset();
  textContent_.reset();
  transcriptText_.reset();
  summaryText_.reset();
  transcriptPath_.reset();
  summaryPath_.reset();
  audioReady_ = false;
  duration_ = 0;
  position_ = 0;
  pageCount_ = 0;
  currentPage_ = 1;
  delete pdf_;
  header_->setPage(currentPage_, pageCount_);
}

QCoro::Task<void> FilePreView::_prepareFile() {
  QPointer<FilePreView> self(this);
  // Each run takes a new number. current() stays true only while the preview exists and no later
  // run (for example from Retry) has started. If run 1 is still fetching when Retry starts run 2,
  // run 1 stops at its next check and never writes its result.
  const quint64 run = ++preparations_;
  const auto current = [self, run] { return self && self->preparations_ == run; };
  loading_ = true;
  error_.reset();
  resetPreparedState();
  // With loading_ set, the body shows the spinner while the file is fetched.
  rebuildBody();

  DriveProvider& drive = drive_;
  const QString path = path_;
  // The PDF renderer's worker starts while the file is fetched.
  if (extension_ == QLatin1String("pdf")) PdfRenderer::prepare();
  try {
    const QString local = co_await preview_files::localFile(drive, path);
    if (!current()) co_return;
    localFile_ = local;
    const Viewer viewer = kindOf(extension_).viewer;
    if (viewer == Viewer::audio) {
      // The notes are read before the player loads, so the single rebuild at the end has both the
      // text and the player state.
      co_await _loadAudioArtifacts();
      if (!current()) co_return;
      co_await _prepareAudioPlayer();
      if (!current()) co_return;
    } else if (extension_ == QLatin1String("pdf")) {
      // The page view belongs to the preview, not to the body, and starts hidden. It opens in the
      // background; its loaded signal fills in the page count later, and rebuildBody places it in
      // a card.
      pdf_ = new PdfPageView(this);
      pdf_->hide();
      connect(pdf_, &PdfPageView::loaded, this, [this](int pages) {
        pageCount_ = qMax(0, pages);
        header_->setPage(currentPage_, pageCount_);
      });
      connect(pdf_, &PdfPageView::currentPageChanged, this, [this](int page) {
        currentPage_ = page;
        header_->setPage(currentPage_, pageCount_);
      });
      pdf_->open(local);
    } else if (extension_ == QLatin1String("docx")) {
      const QString text = co_await docx_text::parseDocxTextInBackground(local);
      if (!current()) co_return;
      // A document of pictures only (a scan saved as Word) has no text: an
      // empty card would read as a fault, so it says so.
      textContent_ = text.isEmpty() ? QStringLiteral("This document has no text to show.") : text;
    } else if (extension_ == QLatin1String("txt")) {
      const QString text = co_await docx_text::readTxtTextInBackground(local);
      if (!current()) co_return;
      textContent_ = text;
    }
  } catch (const std::exception& e) {
    // A failure from a replaced run is dropped, so it cannot overwrite the newer run's state.
    if (!current()) co_return;
    error_ = QStringLiteral("Failed to load file: ") + describeFailure(e);
  }
  // Only the current run ends the loading state, rebuilds the body and emits prepared. An audio
  // player failure leaves error_ set, so this rebuild shows the error card.
  if (!current()) co_return;
  loading_ = false;
  rebuildBody();
  emit prepared();
}

QCoro::Task<void> FilePreView::_loadAudioArtifacts() {
  QPointer<FilePreView> self(this);
  DriveProvider& drive = drive_;
  // The notes are expected beside the recording: "a.mp3" has "a.mp3.transcript.txt" and
  // "a.mp3.summary.md".
  const QString transcriptPath = path_ + QStringLiteral(".transcript.txt");
  const QString summaryPath = path_ + QStringLiteral(".summary.md");
  // The two notes are read one after the other. Each path is kept only when its note was read; an
  // unread note stays nullopt and gets no download button.
  const std::optional<QString> transcript =
      co_await preview_files::readTextArtifact(drive, transcriptPath);
  if (!self) co_return;
  const std::optional<QString> summary =
      co_await preview_files::readTextArtifact(drive, summaryPath);
  if (!self) co_return;
  transcriptText_ = transcript;
  if (transcript) transcriptPath_ = transcriptPath;
  summaryText_ = summary;
  if (summary) summaryPath_ = summaryPath;
}

QCoro::Task<void> FilePreView::_prepareAudioPlayer() {
  // This returns without a player when there is no local file or the kind is not audio.
  if (!localFile_ || !player_) co_return;
  QPointer<FilePreView> self(this);
  const QString local = *localFile_;
  try {
    if (playerLoader())
      co_await playerLoader()(*player_, local);
    else
      co_await player_->load(local);
    if (!self) co_return;
    // The length is taken from the player once it has loaded, and a negative value is treated as
    // 0.
    duration_ = qMax<qint64>(0, player_->duration());
    audioReady_ = true;
  } catch (const std::exception& e) {
    if (!self) co_return;
    audioReady_ = false;
    // The body is not rebuilt here; the caller's final rebuildBody shows this error.
    error_ = QStringLiteral("Failed to prepare audio player: ") + describeFailure(e);
  }
  // This is emitted even after a failure, so a view that is shown reflects the player not being
  // ready.
  emit audioChanged();
}

// ---- The body ---------------------------------------------------------------------

void FilePreView::rebuildBody() {
  if (!body_) return;
  // The PDF page view outlives the card it was shown in.
  if (pdf_ && bodyContent_ && bodyContent_->isAncestorOf(pdf_)) {
    pdf_->hide();
    pdf_->setParent(this);
  }
  QWidget* content = nullptr;
  if (loading_) {
    content = new QWidget;
    content->setObjectName(QStringLiteral("previewLoading"));
    auto* centre = new QVBoxLayout(content);
    centre->setAlignment(Qt::AlignCenter);
    centre->addWidget(new Spinner(40, palette::primary, 3, content));
  } else if (error_) {
    content = _buildErrorView();
  } else if (localFile_) {
    content = _buildViewer();
  } else {
    content = new QWidget;
  }
  // The old content is deleted only after the PDF view has been rescued and the new content is
  // built.
  delete bodyContent_;
  bodyContent_ = content;
  body_->layout()->addWidget(content);
  // The arrow and page keys turn a PDF's pages without a click first.
  if (pdf_ && content->isAncestorOf(pdf_)) pdf_->setFocus(Qt::OtherFocusReason);
}

QWidget* FilePreView::_buildViewer() {
  const Kind kind = kindOf(extension_);
  switch (kind.viewer) {
    case Viewer::image: {
      auto* viewer = new ImageViewer;
      viewer->open(*localFile_);
      return viewer;
    }
    case Viewer::pdf: {
      // With no page view yet, this shows a spinner rather than an empty card.
      if (!pdf_) {
        auto* waiting = new QWidget;
        auto* centre = new QVBoxLayout(waiting);
        centre->setAlignment(Qt::AlignCenter);
        centre->addWidget(new Spinner(40, palette::primary, 3, waiting));
        return waiting;
      }
      auto* card = new Card;
      card->setObjectName(QStringLiteral("previewCard"));
      auto* inside = new QVBoxLayout(card);
      inside->setContentsMargins(8, 8, 8, 8);
      inside->addWidget(pdf_);
      pdf_->show();
      return centredColumn(card, kPdfCardWidth, true);
    }
    case Viewer::text: {
      auto* card = new Card;
      auto* inside = new QVBoxLayout(card);
      inside->setContentsMargins(2, 2, 2, 2);
      auto* text = new SelectableTextView(SelectableTextView::Sizing::scrolls, card);
      text->setObjectName(QStringLiteral("previewText"));
      // The fallback text is shown only when no text was extracted. An empty .txt file shows as an
      // empty card.
      text->setPlain(textContent_ ? *textContent_ : QStringLiteral("No text extracted."));
      inside->addWidget(text);
      return centredColumn(card, kTextCardWidth, true);
    }
    case Viewer::audio:
      return buildAudioInsight();
    case Viewer::unavailable:
      break;
  }
  return buildUnavailableCard();
}

QWidget* FilePreView::buildAudioInsight() {
  // The notes are a snapshot taken now. Later player state reaches the view through audioChanged
  // and busyChanged.
  auto* view = new AudioInsightView(
      {path_, name_, summaryText_, transcriptText_, summaryPath_, transcriptPath_});
  const auto showPlayback = [this, view] {
    // The view is the connection's context, so when rebuildBody deletes it the connection goes
    // too, and the lambda never reaches a destroyed view.
    view->showPlayback({audioReady_, player_ && player_->isPlaying(), duration_, position_});
  };
  showPlayback();
  // The view starts in the current busy state because it misses any busyChanged emitted before it
  // existed.
  view->setBusy(busy_);
  connect(this, &FilePreView::audioChanged, view, showPlayback);
  connect(this, &FilePreView::busyChanged, view, &AudioInsightView::setBusy);
  connect(view, &AudioInsightView::playPauseClicked, this, &FilePreView::_toggleAudioPlayback);
  connect(view, &AudioInsightView::seekRequested, this, &FilePreView::_seekAudio);
  connect(view, &AudioInsightView::downloadClicked, this, [this] { _download(); });
  connect(view, &AudioInsightView::shareClicked, this, [this] { _share(); });
  connect(view, &AudioInsightView::openClicked, this, [this] { _openLocalFile(); });
  connect(view, &AudioInsightView::relatedDownloadClicked, this,
          [this](const QString& path) { _downloadRelatedFile(path); });
  return view;
}

QWidget* FilePreView::buildUnavailableCard() {
  const Kind kind = kindOf(extension_);
  auto* card = new Card;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(40, 36, 40, 36);
  column->setSpacing(12);
  column->addWidget(new IconView(kind.icon, 64, kind.color, card), 0, Qt::AlignHCenter);
  // A long name without spaces (a voice note's summary) breaks anywhere and
  // is cut with an ellipsis on its second line, never clipped at the card.
  auto* title = new ElidedLabel(name_, 2, text_styles::cardTitle(), palette::slate900, card, true);
  title->setAlignment(Qt::AlignHCenter);
  title->setObjectName(QStringLiteral("unavailableName"));
  column->addWidget(title);
  QLabel* line =
      label(QStringLiteral("Preview not available for .") + extension_ + QStringLiteral(" files"),
            text_styles::body().font(), QStringLiteral("color: @slate500;"), card);
  line->setObjectName(QStringLiteral("unavailableLine"));
  column->addWidget(line);
  column->addSpacing(8);
  QPushButton* open = filledButton(QStringLiteral("Open with External App"), kind.color, card);
  open->setObjectName(QStringLiteral("openExternal"));
  open->setIcon(icons::icon(Icon::openInNew, palette::white, 18));
  connect(open, &QPushButton::clicked, this, [this] { _openLocalFile(); });
  column->addWidget(open, 0, Qt::AlignHCenter);
  // The unavailable card is at most 460 px wide, at its own height, centred in both directions.
  return centredColumn(card, 460, false);
}

QWidget* FilePreView::_buildErrorView() {
  auto* card = new Card;
  card->setObjectName(QStringLiteral("errorView"));
  card->setStyleSheet(palette::sheet(QStringLiteral(
      "#errorView { background: @white; border: 1px solid @slate200; border-radius: 16px; }")));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(36, 32, 36, 32);
  column->setSpacing(12);
  column->addWidget(new IconView(Icon::error, 56, palette::danger, card), 0, Qt::AlignHCenter);
  QLabel* title = label(QStringLiteral("Failed to Load File"), text_styles::cardTitle(),
                        QStringLiteral("color: @slate900;"), card);
  title->setObjectName(QStringLiteral("errorTitle"));
  column->addWidget(title);
  // When error_ is empty, a generic message is shown instead.
  QLabel* text = label(error_.value_or(QStringLiteral("Unknown error occurred")),
                       text_styles::body().font(), QStringLiteral("color: @slate500;"), card);
  text->setObjectName(QStringLiteral("errorText"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(text);
  column->addSpacing(8);
  QPushButton* retry = filledButton(QStringLiteral("Retry"), palette::danger, card);
  retry->setObjectName(QStringLiteral("retryButton"));
  retry->setIcon(icons::icon(Icon::retry, palette::white, 18));
  // Retry starts a new run, which makes any earlier run that is still pending stale.
  connect(retry, &QPushButton::clicked, this, [this] { _prepareFile(); });
  column->addWidget(retry, 0, Qt::AlignHCenter);
  return centredColumn(card, 480, false);
}

// ---- Actions ----------------------------------------------------------------------

void FilePreView::setBusy(bool busy) {
  // Repeating the same value does nothing, so busyChanged is emitted only on a real change.
  if (busy == busy_) return;
  busy_ = busy;
  header_->setBusy(busy);
  veil_->setVisible(busy);
  emit busyChanged(busy);
}

QCoro::Task<void> FilePreView::_download() {
  QPointer<FilePreView> self(this);
  setBusy(true);
  co_await saveDriveFile(drive_, QPointer<QWidget>(this), name_, path_);
  // The preview may be closed while the save waits, so busy is cleared only if it still exists.
  if (self) self->setBusy(false);
}

QCoro::Task<void> FilePreView::_downloadRelatedFile(QString path) {
  QPointer<FilePreView> self(this);
  setBusy(true);
  // The file name is the last path segment: "x/y/a.mp3.summary.md" gives "a.mp3.summary.md".
  const QString fileName = path.section(QLatin1Char('/'), -1);
  co_await saveDriveFile(drive_, QPointer<QWidget>(this), fileName, path);
  if (self) self->setBusy(false);
}

QCoro::Task<void> FilePreView::_share() {
  // Sharing needs the fetched local copy, so it does nothing before preparation finishes.
  if (!localFile_) co_return;
  QPointer<FilePreView> self(this);
  setBusy(true);
  const QString local = *localFile_;
  const QString subject = name_;
  try {
    co_await ShareClient::shareFile(local, subject);
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("Share failed: ") + describeFailure(e));
    if (self)
      messages::statusSnackBar(self, messageOf(e), messages::SnackKind::failure,
                               messages::snackBarDurationMs());
  }
  if (self) self->setBusy(false);
}

QCoro::Task<void> FilePreView::_openLocalFile() {
  if (!localFile_) co_return;
  QPointer<FilePreView> self(this);
  const QString local = *localFile_;
  if (!UrlLauncher::isOpenableKind(local)) {
    // Only documents go to another program: anything else is saved where
    // the user chooses, never started.
    messages::snackBar(this, savedNotOpenedNotice());
    co_await _download();
    co_return;
  }
  try {
    const OpenOutcome outcome = co_await UrlLauncher::openFile(local);
    // When the launcher only showed the file in its folder, the user is told so.
    if (self && outcome == OpenOutcome::shownInFolder)
      messages::snackBar(self, UrlLauncher::shownInFolderNotice());
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("Could not open file: ") + describeFailure(e));
    if (self)
      messages::statusSnackBar(self, messageOf(e), messages::SnackKind::failure,
                               messages::snackBarDurationMs());
  }
}

void FilePreView::_toggleAudioPlayback() {
  // Clicks before the player is ready are ignored. audioChanged is emitted so the icon flips at
  // once, without waiting for the player's signal.
  if (!audioReady_ || !player_) return;
  if (player_->isPlaying())
    player_->pause();
  else
    player_->play();
  emit audioChanged();
}

void FilePreView::_seekAudio(double positionMs) {
  if (!audioReady_ || !player_) return;
  // The slider sends a double in milliseconds, which is rounded to the player's qint64.
  player_->seek(qRound64(positionMs));
}

void FilePreView::_toggleActions() {
  headerShown_ = !headerShown_;
  // Showing runs the slide backward towards 0 (header in place), and hiding runs it forward
  // towards 2. If a slide is already running, only its direction changes, so it turns back from
  // where it is.
  slide_->setDirection(headerShown_ ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
  if (slide_->state() != QAbstractAnimation::Running) slide_->start();
}

// ---- Geometry and input -------------------------------------------------------------

void FilePreView::relayout() {
  // The body always starts one header height down, and only the header moves. At offset 2 with a
  // 60 px header, the header sits at y = 120, behind the body.
  const int headerHeight = header_->sizeHint().height();
  header_->setGeometry(0, qRound(headerOffset_ * headerHeight), width(), headerHeight);
  body_->setGeometry(0, headerHeight, width(), qMax(0, height() - headerHeight));
}

void FilePreView::resizeEvent(QResizeEvent*) {
  // Below 700 px the header switches to its compact round icon buttons.
  header_->setCompact(width() < kCompactBelow);
  relayout();
}

void FilePreView::mousePressEvent(QMouseEvent* event) {
  // A press that no control took: on free space, or on the veil.
  if (busy_ || event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  _toggleActions();
  event->accept();
}

void FilePreView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The page background is painted behind the header while it slides away.
  painter.fillRect(rect(), palette::pageBackground);
}

}  // namespace vexo
