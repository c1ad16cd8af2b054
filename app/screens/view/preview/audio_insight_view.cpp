/*
 * Builds the preview body for a recording. It holds four cards, which are built once and kept: a
 * header with an inline player, a summary, a transcript and an actions card. Whenever the width
 * crosses the threshold, the cards move between a one-column and a two-column layout inside a
 * scroll area. The view only turns clicks into signals. The owner sends player state through
 * showPlayback and the busy flag through setBusy. The transcript and summary placeholders also ask
 * the app-wide AudioProcessingManager, if one exists, whether a job failed or is still running.
 */
#include "view/preview/audio_insight_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <limits>

#include "controller/audio_processing_manager.h"
#include "controls/elided_label.h"
#include "controls/flow_layout.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/media/audio_player.h"
#include "utils/app_stores.h"
#include "view/preview/selectable_text_view.h"

namespace vexo {
namespace {

constexpr int kGap = 20;

// A white rounded card. Its object name scopes the style sheet, so only the frame gets the border,
// not its children.
QFrame* card(const QString& name) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground, true);
  frame->setStyleSheet(palette::sheet(
      QStringLiteral(
          "#%1 { background: @white; border: 1px solid @slate200; border-radius: 16px; }")
          .arg(name)));
  return frame;
}

// A rounded square of `tint` holding `icon`.
QWidget* iconTile(Icon icon, const QColor& color, int side, int glyph, QWidget* parent) {
  // Returns a square tile whose corner radius is a quarter of its side (13 px for side 52). The
  // colour passed in the list fills the sheet's @1 placeholder.
  auto* tile = new QFrame(parent);
  tile->setObjectName(QStringLiteral("iconTile"));
  tile->setFixedSize(side, side);
  tile->setAttribute(Qt::WA_StyledBackground, true);
  tile->setStyleSheet(palette::sheet(
      QStringLiteral("#iconTile { background: @1/0.12; border-radius: %1px; }").arg(side / 4),
      {color}));
  auto* centre = new QVBoxLayout(tile);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(new IconView(icon, glyph, color, tile), 0, Qt::AlignCenter);
  return tile;
}

QLabel* textLabel(const QString& text, const QFont& font, const QString& sheet, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(palette::sheet(sheet));
  return label;
}

// Holds a column of the two-column layout: its width comes from the
// layout's stretch alone.
QWidget* column(const QList<QWidget*>& cards) {
  auto* holder = new QWidget;
  // An Ignored horizontal policy lets the row's stretch factors alone set the column width, so a
  // wide card cannot push its column past its share.
  holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kGap);
  for (QWidget* c : cards) layout->addWidget(c);
  // The trailing stretch packs the cards at the top instead of spreading them down a tall column.
  layout->addStretch(1);
  return holder;
}

// A slider that goes where it is clicked (a plain one steps a page towards
// the click); pressed on the handle it drags as usual.
class SeekSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A range with no width (minimum equal to maximum) has no position to map a click to, so the
    // plain behaviour is kept.
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
      QStyleOptionSlider option;
      initStyleOption(&option);
      const QRect handle =
          style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
      if (!handle.contains(event->position().toPoint())) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's centre travels along the groove minus one handle width. For example, with a
        // 200 px groove and a 14 px handle, span is 186. A click at x = 107 on a groove starting
        // at 0 gives at = 100. With a range of 0 to 186000, that maps to the value 100000.
        const int span = qMax(1, groove.width() - handle.width());
        const int at = qRound(event->position().x()) - groove.x() - handle.width() / 2;
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), qBound(0, at, span), span,
                                                 option.upsideDown));
      }
    }
    // The base handler runs after the jump, so its own press handling still happens, including a
    // drag when the press lands on the handle.
    QSlider::mousePressEvent(event);
  }
};

// Why the transcript of the recording at `path` failed in this session.
std::optional<QString> transcriptFailureOf(const QString& path) {
  AppStores& stores = AppStores::instance();
  // The manager is read only if it already exists, so opening a preview never creates one; with no
  // manager there is no failure to report.
  if (!stores.created<AudioProcessingManager>()) return std::nullopt;
  return stores.get<AudioProcessingManager>().transcriptFailure(path);
}

// Whether a job of this session still makes the recording's notes.
bool generating(const QString& path) {
  // Like transcriptFailureOf, this reports false when no manager exists rather than creating one.
  AppStores& stores = AppStores::instance();
  return stores.created<AudioProcessingManager>() &&
         stores.get<AudioProcessingManager>().isGenerating(path);
}

// What stands in place of a note the preview has no text of: "being
// generated" only while a job makes it; an empty file is told as empty.
QString missingNote(const std::optional<QString>& text, bool jobRuns, const QString& generatingText,
                    const QString& emptyText, const QString& noneText) {
  // A running job wins. Otherwise, text that was read but is empty (or only whitespace, since the
  // section trims it) gives emptyText, and a note that could not be read (nullopt) gives noneText.
  if (jobRuns) return generatingText;
  return text ? emptyText : noneText;
}

void showAsFailure(QLabel* placeholder) {
  // findChild finds no placeholder when the transcript has text and shows a body instead, so a
  // null label is possible here.
  if (!placeholder) return;
  placeholder->setObjectName(QStringLiteral("transcriptFailure"));
  placeholder->setFont(text_styles::italic(placeholder->font(), false));
  placeholder->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
}

}  // namespace

QString AudioInsightView::_formatDuration(qint64 durationMs, bool withHours) {
  // Negative times read as 0:00, and the value is cut to whole seconds. With withHours set, 125000
  // ms reads 0:02:05 rather than 02:05.
  const qint64 seconds = qMax<qint64>(0, durationMs) / 1000;
  const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (!withHours && seconds < 3600) return minutesAndSeconds;
  return QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds;
}

AudioInsightView::AudioInsightView(Notes notes, QWidget* parent)
    : QWidget(parent), notes_(std::move(notes)) {
  setObjectName(QStringLiteral("audioInsightView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  // The content follows the viewport's width and reflows, so a horizontal scroll bar is never
  // needed.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  // The cards are built once and kept as members. arrange only reparents them into a new layout,
  // so their state (text selection, slider) survives a switch.
  headerCard_ = _buildAudioHeaderCard();
  // A transcription that failed in this session says so; "still being
  // generated" is said only while a job of this session makes the notes
  // (an uploaded recording has none coming).
  const std::optional<QString> failure = transcriptFailureOf(notes_.path);
  // A failure overrides everything else, so the running-job check is made only when there is none.
  const bool jobRuns = !failure && generating(notes_.path);
  summary_ = _insightSection(
      notes_.summaryText,
      failure ? QStringLiteral("No summary: the transcript failed.")
              : missingNote(notes_.summaryText, jobRuns,
                            QStringLiteral("Summary is still being generated by AI."),
                            QStringLiteral("The summary of this recording is empty."),
                            QStringLiteral("No summary for this recording.")),
      Icon::sparkle, QStringLiteral("Summary"));
  transcript_ = _insightSection(
      notes_.transcriptText,
      failure ? QStringLiteral("Transcript failed. ") + *failure
              : missingNote(notes_.transcriptText, jobRuns,
                            QStringLiteral("Transcript is still being generated."),
                            QStringLiteral("The transcript of this recording is empty."),
                            QStringLiteral("No transcript for this recording.")),
      Icon::notes, QStringLiteral("Transcript"));
  // Only the placeholder is restyled as a failure, and it is found by the name that
  // _insightSection gives it ("transcript" + "Placeholder").
  if (failure)
    showAsFailure(transcript_->findChild<QLabel*>(QStringLiteral("transcriptPlaceholder")));
  actions_ = _buildAudioActionsCard();
  // twoColumns_ starts empty, so this first call always builds the layout. It is one column until
  // a resize reports a width above the threshold.
  arrange(false);

  // A default Playback is not ready. The button and slider start disabled, and the time reads
  // "Preparing audio..." until the owner sends real state.
  showPlayback(Playback{});
}

void AudioInsightView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width must be strictly greater than 900. A width of exactly 900 stays in one column.
  arrange(width() > kTwoColumnsAbove);
}

void AudioInsightView::arrange(bool twoColumns) {
  // The early return means the content is rebuilt only when the width crosses the threshold, not
  // on every resize.
  if (twoColumns_ == twoColumns) return;
  twoColumns_ = twoColumns;
  // takeWidget releases the old content without deleting it. Adding the cards to the new layout
  // reparents them into the new content, so the old holder can be deleted at the end without
  // taking the cards with it. Deleting it earlier would destroy them.
  QWidget* old = scroll_->takeWidget();
  auto* content = new QWidget;
  content->setObjectName(twoColumns ? QStringLiteral("twoColumns") : QStringLiteral("oneColumn"));
  content->setAutoFillBackground(false);
  if (twoColumns) {
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(kGap);
    // The 4 : 6 stretch splits the width left after the margins and gap. At 1000 px wide, 1000 −
    // 48 − 20 = 932 becomes about 373 and 559.
    row->addWidget(column({headerCard_, actions_}), 4);
    row->addWidget(column({summary_, transcript_}), 6);
  } else {
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(kGap);
    for (QWidget* c : {headerCard_, summary_, transcript_, actions_}) stack->addWidget(c);
    stack->addStretch(1);
  }
  scroll_->setWidget(content);
  // QScrollArea::setWidget turns auto-fill on for the widget it receives, so auto-fill has to be
  // switched off again after that call.
  content->setAutoFillBackground(false);  // the preview's ground shows through
  delete old;
}

QWidget* AudioInsightView::_buildAudioHeaderCard() {
  QFrame* frame = card(QStringLiteral("audioHeaderCard"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(22, 22, 22, 22);
  layout->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(iconTile(Icon::waveform, palette::kindOrange, 52, 28, frame), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  QLabel* kicker = textLabel(QStringLiteral("AUDIO NOTE"), text_styles::tag(),
                             QStringLiteral("color: @orange600; letter-spacing: 1px;"), frame);
  kicker->setObjectName(QStringLiteral("audioKicker"));
  titles->addWidget(kicker);
  auto* name = new ElidedLabel(notes_.name, 2, text_styles::cardTitle(), palette::slate900, frame);
  name->setObjectName(QStringLiteral("audioName"));
  titles->addWidget(name);
  top->addLayout(titles, 1);
  layout->addLayout(top);

  auto* strip = new QFrame(frame);
  strip->setObjectName(QStringLiteral("linkStrip"));
  strip->setAttribute(Qt::WA_StyledBackground, true);
  strip->setStyleSheet(palette::sheet(
      QStringLiteral("#linkStrip { background: @slate50; border: 1px solid @slate200;"
                     " border-radius: 10px; }")));
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(12, 9, 12, 9);
  stripRow->setSpacing(8);
  stripRow->addWidget(new IconView(Icon::link, 16, palette::slate500, strip));
  QLabel* linked =
      textLabel(QStringLiteral("Transcript and summary linked to this audio"),
                text_styles::caption().font(), QStringLiteral("color: @slate600;"), strip);
  linked->setObjectName(QStringLiteral("linkText"));
  linked->setWordWrap(true);
  stripRow->addWidget(linked, 1);
  layout->addWidget(strip);

  layout->addWidget(_buildInlineAudioPlayer(frame));
  return frame;
}

QWidget* AudioInsightView::_buildInlineAudioPlayer(QWidget* parent) {
  auto* player = new QFrame(parent);
  player->setObjectName(QStringLiteral("inlinePlayer"));
  player->setAttribute(Qt::WA_StyledBackground, true);
  player->setStyleSheet(palette::sheet(
      QStringLiteral("#inlinePlayer { background: @tealMist; border: 1px solid @tealWashBorder;"
                     " border-radius: 14px; }")));
  auto* layout = new QVBoxLayout(player);
  layout->setContentsMargins(14, 14, 14, 10);
  layout->setSpacing(8);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  playPause_ = new QPushButton(player);
  playPause_->setObjectName(QStringLiteral("playPause"));
  playPause_->setFixedSize(46, 46);
  playPause_->setIconSize(QSize(22, 22));
  playPause_->setCursor(Qt::PointingHandCursor);
  playPause_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { background: @richBlack; border: none; border-radius: 23px; }"
                     " QPushButton:hover { background: @richBlackHover; }"
                     " QPushButton:disabled { background: @slate300; }")));
  // The click is forwarded as playPauseClicked. Playing and pausing are done by whoever owns the
  // player.
  connect(playPause_, &QPushButton::clicked, this, &AudioInsightView::playPauseClicked);
  row->addWidget(playPause_, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(textLabel(QStringLiteral("Audio Playback"), text_styles::strongLabel(),
                              QStringLiteral("color: @slate900;"), player));
  time_ = textLabel(QString(), text_styles::caption().font(), QStringLiteral("color: @slate500;"),
                    player);
  time_->setObjectName(QStringLiteral("playbackTime"));
  titles->addWidget(time_);
  row->addLayout(titles, 1);
  layout->addLayout(row);

  // Values are milliseconds, and showPlayback sets the range to the recording's length.
  slider_ = new SeekSlider(Qt::Horizontal, player);
  slider_->setObjectName(QStringLiteral("audioSlider"));
  slider_->setCursor(Qt::PointingHandCursor);
  slider_->setStyleSheet(palette::sheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: @slate200; border-radius: 2px; }"
      " QSlider::sub-page:horizontal { background: @richBlack; border-radius: 2px; }"
      " QSlider::handle:horizontal { background: @richBlack; width: 14px; height: 14px;"
      " margin: -5px 0; border-radius: 7px; }"
      " QSlider::sub-page:horizontal:disabled { background: @slate300; }"
      " QSlider::handle:horizontal:disabled { background: @slate300; }")));
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    // showPlayback sets this flag while it moves the slider. Without it, every position update
    // would come back as a seek request to the same place, and the player would keep seeking
    // itself.
    if (!updatingSlider_) emit seekRequested(value);
  });
  layout->addWidget(slider_);
  return player;
}

QWidget* AudioInsightView::_insightSection(const std::optional<QString>& text,
                                           const QString& placeholder, Icon icon,
                                           const QString& title) {
  // The lowercased title gives the object names, for example "summarySection", "summaryBody" and
  // "transcriptPlaceholder". The constructor finds the transcript placeholder by that last name.
  const QString key = title.toLower();
  QFrame* frame = card(key + QStringLiteral("Section"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(22, 20, 22, 22);
  layout->setSpacing(14);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  const QColor accent = title == QLatin1String("Summary") ? palette::indigo500 : palette::teal700;
  heading->addWidget(iconTile(icon, accent, 34, 18, frame));
  heading->addWidget(
      textLabel(title, text_styles::heading(), QStringLiteral("color: @slate900;"), frame), 1);
  layout->addLayout(heading);

  // The text is trimmed first, so a note holding only whitespace shows the placeholder, just as a
  // missing note does.
  const QString trimmed = text ? text->trimmed() : QString();
  if (!trimmed.isEmpty()) {
    auto* body = new SelectableTextView(SelectableTextView::Sizing::fitsText, frame);
    body->setObjectName(key + QStringLiteral("Body"));
    // Only the summary is shown as Markdown. The transcript is shown as plain text, exactly as
    // stored.
    if (title == QLatin1String("Summary"))
      body->setMarkdownText(trimmed);
    else
      body->setPlain(trimmed);
    layout->addWidget(body);
  } else {
    QLabel* hint = textLabel(placeholder, text_styles::body().font(),
                             QStringLiteral("color: @slate400;"), frame);
    hint->setFont(text_styles::italic(hint->font()));
    hint->setWordWrap(true);
    hint->setObjectName(key + QStringLiteral("Placeholder"));
    layout->addWidget(hint);
  }
  return frame;
}

QWidget* AudioInsightView::_buildAudioActionsCard() {
  QFrame* frame = card(QStringLiteral("audioActionsCard"));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(22, 20, 22, 22);
  layout->setSpacing(14);
  layout->addWidget(textLabel(QStringLiteral("Actions"), text_styles::heading(),
                              QStringLiteral("color: @slate900;"), frame));
  auto* buttons = new QWidget(frame);
  // The flow layout wraps the buttons onto further rows when the card is too narrow to fit them on
  // one row.
  auto* flow = new FlowLayout(buttons, 10, 10);
  flow->addWidget(_audioActionButton(
      Icon::download, QStringLiteral("Download Audio"), [this] { emit downloadClicked(); },
      buttons));
  flow->addWidget(_audioActionButton(
      Icon::share, QStringLiteral("Share Audio"), [this] { emit shareClicked(); }, buttons));
  flow->addWidget(_audioActionButton(
      Icon::openInNew, QStringLiteral("Open Audio"), [this] { emit openClicked(); }, buttons));
  // These buttons appear only when the owner passed a path, and each lambda keeps its own copy of
  // that path.
  if (const std::optional<QString> path = notes_.transcriptPath)
    flow->addWidget(_audioActionButton(
        Icon::download, QStringLiteral("Download Transcript"),
        [this, p = *path] { emit relatedDownloadClicked(p); }, buttons));
  if (const std::optional<QString> path = notes_.summaryPath)
    flow->addWidget(_audioActionButton(
        Icon::download, QStringLiteral("Download Summary"),
        [this, p = *path] { emit relatedDownloadClicked(p); }, buttons));
  layout->addWidget(buttons);
  return frame;
}

QPushButton* AudioInsightView::_audioActionButton(Icon icon, const QString& label,
                                                  std::function<void()> action, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  // The label doubles as the object name, so a button can be found by its visible text.
  button->setObjectName(label);
  button->setIcon(icons::icon(icon, palette::primary, 18));
  button->setIconSize(QSize(18, 18));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::buttonLabel());
  button->setFixedHeight(40);
  button->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @richBlack; background: @white; border: 1px solid @slate200;"
      " border-radius: 10px; padding: 0 14px; } QPushButton:hover { background: @slate50; }"
      " QPushButton:disabled { color: @slate400; background: @slate100; }")));
  connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  // setBusy enables and disables the buttons through this list; it holds every action button,
  // including the optional ones.
  actionButtons_.append(button);
  return button;
}

void AudioInsightView::showPlayback(const Playback& playback) {
  const bool ready = playback.ready;
  const bool playing = playback.playing;
  playPause_->setEnabled(ready);
  playPause_->setIcon(icons::icon(playing ? Icon::pause : Icon::play, palette::white, 22));
  playPause_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
  const qint64 duration = playback.duration;
  // A negative position is treated as 0.
  const qint64 position = qMax<qint64>(0, playback.position);
  // The length shown is never less than the position: a length that was an
  // estimate is passed by the playback that runs on (the slider stands at
  // its end meanwhile).
  const qint64 shownLength = qMax(duration, position);
  // Past an hour both times show their hours.
  const bool hours = shownLength >= 3600 * 1000;
  time_->setText(ready ? _formatDuration(position, hours) + QStringLiteral(" / ") +
                             _formatDuration(shownLength, hours)
                       : QStringLiteral("Preparing audio..."));
  slider_->setEnabled(ready);
  // Only the slider is skipped while it is held down; the button, the time and the enabled state
  // above are still updated.
  if (slider_->isSliderDown()) return;  // the user is dragging it
  updatingSlider_ = true;
  if (duration > 0) {
    // The range is an int, so a length beyond about 24.8 days of milliseconds is capped. The
    // position is then bounded to the same cap.
    const int maximum = int(qMin<qint64>(duration, std::numeric_limits<int>::max()));
    slider_->setRange(0, maximum);
    slider_->setValue(int(qBound<qint64>(0, position, qint64(maximum))));
  } else {
    // With no known length, the slider gets a one-step range and rests at the start.
    slider_->setRange(0, 1);
    slider_->setValue(0);
  }
  updatingSlider_ = false;
}

void AudioInsightView::setBusy(bool busy) {
  // Only the action buttons follow the busy flag. Play, pause and seek stay usable.
  for (QPushButton* button : actionButtons_) button->setEnabled(!busy);
}

}  // namespace vexo
