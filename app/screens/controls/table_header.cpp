/*
 * Implements the column-title cell. Its size follows the title's wrapped height in the title font.
 * A left press sets the ink centre and grows a circle over 300 ms; the release starts a 250 ms
 * fade and runs the tap callback if the pointer is still inside. paintEvent reads both animations
 * and the pressed flag.
 */
#include "controls/table_header.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

QFont titleFont() { return text_styles::montserrat(20, 400); }

constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace

TableHeader::TableHeader(QString title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("TableHeader"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  spread_ = new QVariantAnimation(this);
  spread_->setStartValue(0.0);
  spread_->setEndValue(1.0);
  spread_->setDuration(300);
  spread_->setEasingCurve(QEasingCurve::OutCubic);
  fade_ = new QVariantAnimation(this);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  fade_->setDuration(250);
  for (QVariantAnimation* a : {spread_, fade_})
    connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // Jumping the fade to its end leaves it stopped at value 0, so no ink shows before the first
  // press.
  fade_->setCurrentTime(fade_->duration());
}

QSize TableHeader::sizeHint() const {
  const QFontMetrics metrics(titleFont());
  return {metrics.horizontalAdvance(title_) + 24, metrics.height() + 16};
}

QSize TableHeader::minimumSizeHint() const { return {0, sizeHint().height()}; }

int TableHeader::heightForWidth(int width) const {
  const QFontMetrics metrics(titleFont());
  // The 10000-pixel height only bounds the measurement, and qMax(1, width) keeps a zero width from
  // measuring against an empty rect.
  const QRect needed = metrics.boundingRect(QRect(0, 0, qMax(1, width), 10000), kTextFlags, title_);
  return qMax(needed.height(), metrics.height()) + 16;
}

bool TableHeader::inkVisible() const {
  return pressed_ || fade_->state() == QAbstractAnimation::Running;
}

void TableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (inkVisible()) {
    // The ink: a grey splash spreading from the press point over the cell.
    const qreal reach = std::hypot(qMax(inkCentre_.x(), width() - inkCentre_.x()),
                                   qMax(inkCentre_.y(), height() - inkCentre_.y()));
    // reach is the distance to the farthest corner, so the full spread covers the cell: a press at
    // (10,5) in a 200x40 cell gives hypot(190, 35) ≈ 193.
    const qreal radius = reach * spread_->currentValue().toDouble();
    // While the button is held, the ink stays at 12 % black; after release it scales down with the
    // fade's 1-to-0 value.
    const qreal opacity = 0.12 * (pressed_ ? 1.0 : fade_->currentValue().toDouble());
    QPainterPath cell;
    cell.addRect(QRectF(rect()));
    p.setClipPath(cell);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::withAlpha(palette::black, opacity));
    p.drawEllipse(inkCentre_, radius, radius);
    p.setClipping(false);
  }
  p.setFont(titleFont());
  p.setPen(palette::withAlpha(palette::black, 0.7));
  p.drawText(rect(), kTextFlags, title_);
}

void TableHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  inkCentre_ = event->position();
  // Stopping the fade makes inkVisible rest on pressed_ alone, and restarting the spread regrows
  // the ink from zero at the new point.
  fade_->stop();
  spread_->stop();
  spread_->start();
  update();
}

void TableHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  fade_->start();
  // A click is a press and a release on the cell.
  if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

}  // namespace vexo
