#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "controls/look/icons.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace vexo {

// The body of the file preview for a recording (mp3, wav, m4a, aac): the
// note's header card with an inline player, the AI summary (Markdown) and
// the transcript (plain text) that the audio pipeline stores beside the
// recording, and a card of actions. It knows nothing of the preview that
// holds it: the preview hands it the notes it read, tells it the player's
// state and its busy flag, and runs what the buttons ask for.
//
// Wider than 900: two columns, 4 : 6 (header and actions | summary and
// transcript); else one column (header, summary, transcript, actions).
class AudioInsightView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTwoColumnsAbove = 900;

  // The recording and the notes read beside it when the preview prepared.
  struct Notes {
    QString path;
    QString name;
    std::optional<QString> summaryText;
    std::optional<QString> transcriptText;
    std::optional<QString> summaryPath;
    std::optional<QString> transcriptPath;
  };
  // Where the player is.
  struct Playback {
    bool ready = false;
    bool playing = false;
    qint64 duration = 0;
    qint64 position = 0;
  };

  explicit AudioInsightView(Notes notes, QWidget* parent = nullptr);

  void showPlayback(const Playback& playback);
  // While the preview is busy the actions are disabled.
  void setBusy(bool busy);

  // mm:ss below an hour; from an hour on (or when asked, to match a longer
  // time beside it) h:mm:ss: 1 h 5 min 7 s reads 1:05:07.
  static QString _formatDuration(qint64 durationMs, bool withHours = false);

  bool isTwoColumns() const { return twoColumns_.value_or(false); }
  QSlider* slider() const { return slider_; }

 signals:
  void playPauseClicked();
  void seekRequested(double positionMs);
  void downloadClicked();
  void shareClicked();
  void openClicked();
  // "Download Transcript" or "Download Summary": the note's drive path.
  void relatedDownloadClicked(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildAudioHeaderCard();
  QWidget* _buildInlineAudioPlayer(QWidget* parent);
  QWidget* _insightSection(const std::optional<QString>& text, const QString& placeholder,
                           Icon icon, const QString& title);
  QWidget* _buildAudioActionsCard();
  QPushButton* _audioActionButton(Icon icon, const QString& label, std::function<void()> action,
                                  QWidget* parent);
  void arrange(bool twoColumns);

  Notes notes_;
  QScrollArea* scroll_ = nullptr;
  QWidget* headerCard_ = nullptr;
  QWidget* summary_ = nullptr;
  QWidget* transcript_ = nullptr;
  QWidget* actions_ = nullptr;
  QPushButton* playPause_ = nullptr;
  QLabel* time_ = nullptr;
  QSlider* slider_ = nullptr;
  bool updatingSlider_ = false;
  QList<QPushButton*> actionButtons_;
  std::optional<bool> twoColumns_;
};

}  // namespace vexo
