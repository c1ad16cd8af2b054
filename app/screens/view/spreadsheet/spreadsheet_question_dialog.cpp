/*
 * Builds the spreadsheet editor's yes/no question as a rounded white card: a bold title, a wrapped
 * text, and a right-aligned row with the plain "no" button left of the filled "yes" button. Each
 * button hands its fixed boolean to answer() for this widget. The width is fixed at 420, and the
 * height follows from the layout at that width, so a long text makes the card taller rather than
 * wider.
 */
#include "view/spreadsheet/spreadsheet_question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

namespace {
constexpr int kWidth = 420;
}

SpreadsheetQuestionDialog::SpreadsheetQuestionDialog(const Question& question, QWidget* parent)
    : QWidget(parent) {
  setObjectName(question.objectName);
  // The background is translucent so only the card drawn in paintEvent shows, and the corners
  // outside its 16-pixel radius stay see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 22, 24, 20);
  outer->setSpacing(0);
  QLabel* title =
      home_widgets::label(question.title, text_styles::questionTitle(), palette::slate900, this);
  title->setObjectName(QStringLiteral("questionTitle"));
  outer->addWidget(title);
  outer->addSpacing(12);
  QLabel* text =
      home_widgets::label(question.text, text_styles::fieldText(), palette::slate600, this);
  text->setObjectName(QStringLiteral("questionText"));
  text->setWordWrap(true);
  outer->addWidget(text);
  outer->addSpacing(24);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  no_ = home_widgets::textButton(question.noLabel, this);
  no_->setObjectName(QStringLiteral("noButton"));
  connect(no_, &QPushButton::clicked, this, [this] { answer(this, QVariant(false)); });
  buttons->addWidget(no_);
  yes_ = home_widgets::filledButton(question.yesLabel, question.yesColor, this);
  yes_->setObjectName(QStringLiteral("yesButton"));
  connect(yes_, &QPushButton::clicked, this, [this] { answer(this, QVariant(true)); });
  buttons->addWidget(yes_);
  outer->addLayout(buttons);
}

QSize SpreadsheetQuestionDialog::sizeHint() const {
  // The layout built in the constructor is asked for its height at the fixed 420 pixels, so the
  // number of lines the wrapped text takes at that width decides the card's height.
  return {kWidth, layout()->heightForWidth(kWidth)};
}

void SpreadsheetQuestionDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(path, palette::white);
}

}  // namespace vexo
