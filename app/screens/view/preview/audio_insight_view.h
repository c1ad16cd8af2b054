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

class FilePreView;

// The body of the file preview for a recording (mp3, wav, m4a, aac): the
// note's header card with an inline player, the AI summary (Markdown) and
// the transcript (plain text) that the audio pipeline stores beside the
// recording, and a card of actions. It reads and acts on the preview's
// state: its player, busy flag and the two notes read when it prepared.
//
// Wider than 900: two columns, 4 : 6 (header and actions | summary and
// transcript); else one column (header, summary, transcript, actions).
class AudioInsightView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTwoColumnsAbove = 900;

  explicit AudioInsightView(FilePreView& preview, QWidget* parent = nullptr);

  // mm:ss below an hour; from an hour on (or when asked, to match a longer
  // time beside it) h:mm:ss: 1 h 5 min 7 s reads 1:05:07.
  static QString _formatDuration(qint64 durationMs, bool withHours = false);

  bool isTwoColumns() const { return twoColumns_.value_or(false); }
  QSlider* slider() const { return slider_; }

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
  void refreshPlayer();
  void refreshBusy();

  FilePreView& preview_;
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
