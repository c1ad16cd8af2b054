#pragma once

#include <QColor>
#include <QWidget>

#include "controls/look/icons.h"

class QVariantAnimation;

namespace vexo {

// The recorder's level display: three concentric circles that grow with the
// input level (diameters 120 + 50 x level, 100 + 30 x level and 80 + 10 x
// level pixels, eased over 150 ms), the two outer ones more opaque the louder
// the input, and a disc in the middle with the state's glyph.
class AudioLevelDisplay : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { idle, recording, paused };

  explicit AudioLevelDisplay(QWidget* parent = nullptr);

  // Sets the level (0 to 1) the circles move to.
  void setLevel(double level);
  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  // The level drawn now (it follows setLevel within 150 ms).
  double shownLevel() const { return shown_; }
  // The three diameters at the level drawn now, outermost first.
  struct Diameters {
    double outer;
    double middle;
    double inner;
  };
  Diameters diameters() const;
  static Diameters diametersAt(double level);

  // The glyph and colours of a mode.
  static Icon glyphOf(Mode mode);
  static QColor discColorOf(Mode mode);
  static QColor ringColorOf(Mode mode);

  static constexpr int kTransitionMs = 150;
  static constexpr int kSide = 170;  // the outer circle at full level

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* ease_;
  Mode mode_ = Mode::idle;
  double shown_ = 0.0;
  double target_ = 0.0;
};

}  // namespace vexo
