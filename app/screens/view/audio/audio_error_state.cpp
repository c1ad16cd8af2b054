/*
 * Builds the recorder's error panel as one centred column: a painted badge, a fixed title and a
 * wrapping label. setMessage replaces the label's text and message reads it back.
 */
#include "view/audio/audio_error_state.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// The struck-through microphone on a faint red disc.
class ErrorBadge : public QWidget {
 public:
  // The fixed 96-pixel size keeps the 48-pixel glyph, painted from 24 to 72, in the middle of the
  // disc.
  explicit ErrorBadge(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The disc fills the whole widget in the live recording colour at 15% opacity, under the red
    // glyph.
    p.setBrush(palette::withAlpha(palette::recorderLive, 0.15));
    p.drawEllipse(QRectF(rect()));
    icons::paint(p, QRectF(24, 24, 48, 48), Icon::micOff, palette::red400);
  }
};

}  // namespace

AudioErrorState::AudioErrorState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("audioErrorState"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(0);
  // This stretch and the one at the end are equal, so the block stays vertically centred at any
  // height.
  column->addStretch(1);
  column->addWidget(new ErrorBadge(this), 0, Qt::AlignHCenter);
  column->addSpacing(20);
  auto* title = new QLabel(QStringLiteral("Recording Error"), this);
  title->setObjectName(QStringLiteral("errorTitle"));
  title->setFont(text_styles::dialogTitle());
  title->setStyleSheet(palette::sheet(QStringLiteral("color: @white;")));
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  column->addSpacing(10);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("errorText"));
  message_->setFont(text_styles::body().font());
  message_->setStyleSheet(palette::sheet(QStringLiteral("color: @whiteDim;")));
  message_->setAlignment(Qt::AlignHCenter);
  message_->setWordWrap(true);
  // The reason can be selected with the mouse, so it can be copied out.
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(message_);
  column->addStretch(1);
}

void AudioErrorState::setMessage(const QString& text) { message_->setText(text); }

QString AudioErrorState::message() const { return message_->text(); }

}  // namespace vexo
