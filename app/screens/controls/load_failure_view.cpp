/*
 * Builds a column with a wrapped, centred message above a fixed-size filled "Retry" button.
 * Stretches above and below keep the pair vertically centred. The button calls onRetry. setText
 * only replaces the message, so one view can be reused for each failure.
 */
#include "controls/load_failure_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controls/button_looks.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

LoadFailureView::LoadFailureView(std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(16);
  column->addStretch();
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  // Plain text, so any markup in a failure message is shown literally rather than interpreted.
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(text_styles::satoshi(15, 500));
  label_->setStyleSheet(palette::sheet(QStringLiteral("QLabel { color: @gray800; }")));
  // A 140 by 44 filled button. The widget is its parent, so the button is destroyed with the view.
  retry_ = new KitButton(button_looks::filled(palette::richBlack2, palette::white, 140, 44, 10,
                                              text_styles::filledButtonSmall()),
                         QStringLiteral("Retry"), {}, std::move(onRetry), this);
  column->addWidget(label_);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  column->addStretch();
}

void LoadFailureView::setText(const QString& text) { label_->setText(text); }

}  // namespace vexo
