/*
 * Builds a fixed-width card with a title row, a rule and a scrollable list of UploadQueueRow
 * widgets. refresh compares the given queue with the last one shown, by pointer and order. Only a
 * different queue rebuilds the rows, resizes the list and retitles the card, since each row
 * follows its own item's progress. A non-empty queue shows the card and raises it over its
 * siblings, while an empty one hides it.
 */
#include "view/home/shell/upload_queue_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/storage_upload_queue_item.h"
#include "utils/count_text.h"

namespace vexo {
namespace {
// Must match the rows' own fixed height, because the list height below is computed from it.
constexpr int kRowHeight = 52;
}  // namespace

UploadQueueCard::UploadQueueCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("uploadQueueCard"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  // The list stays above the rounded bottom corners: its rows would hide
  // the card's border there.
  column->setContentsMargins(1, 1, 1, 12);
  column->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(16, 12, 16, 12);
  titleRow->setSpacing(10);
  titleRow->addWidget(new IconView(Icon::cloudUpload, 20, palette::blue500, this));
  title_ = home_widgets::label(QString(), text_styles::emphasis(), palette::textStrong, this);
  title_->setObjectName(QStringLiteral("uploadTitle"));
  titleRow->addWidget(title_, 1);
  column->addLayout(titleRow);
  auto* rule = new QFrame(this);
  rule->setFixedHeight(1);
  rule->setStyleSheet(palette::sheet(QStringLiteral("background: @gray200; border: none;")));
  column->addWidget(rule);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list has no parent yet; setWidget below hands it to the scroll area.
  list_ = new QWidget;
  list_->setAutoFillBackground(false);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  scroll_->setWidget(list_);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  // Starts hidden until refresh sees a non-empty queue.
  hide();
}

QString UploadQueueCard::titleFor(qsizetype count) {
  return QStringLiteral("Uploading ") +
         count_text::of(count, QStringLiteral("file"), QStringLiteral("files")) +
         QStringLiteral("...");
}

QString UploadQueueCard::titleText() const { return title_->text(); }

void UploadQueueCard::refresh(const QList<UploadQueueItem*>& queue) {
  if (queue.isEmpty()) {
    hide();
  }
  // Two empty lists are the same (compared as lists, an empty one without
  // storage would be handed to memcmp as a null pointer).
  const bool same = queue.size() == shown_.size() && (queue.isEmpty() || queue == shown_);
  if (!same) {
    shown_ = queue;
    rows_.clear();
    // Old rows are hidden at once and deleted later by the event loop; deleting the layout item
    // does not delete its widget.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
    for (int i = 0; i < queue.size(); ++i) {
      if (i > 0) {
        auto* line = new QFrame(list_);
        line->setFixedHeight(1);
        line->setStyleSheet(palette::sheet(QStringLiteral("background: @slate100; border: none;")));
        listLayout_->addWidget(line);
      }
      auto* row = new UploadQueueRow(queue[i], list_);
      rows_.append(row);
      listLayout_->addWidget(row);
    }
    // Rows plus 1 px rules between them: 3 items need 3*52+2 = 158, while 4 need 211, which is
    // capped to 180 and scrolls.
    const int listHeight = int(queue.size()) * kRowHeight + qMax(0, int(queue.size()) - 1);
    scroll_->setFixedHeight(qMin(kMaxListHeight, listHeight));
    title_->setText(titleFor(queue.size()));
  }
  // An empty queue was hidden above and stays hidden.
  if (!queue.isEmpty()) {
    adjustSize();
    show();
    raise();
  }
}

void UploadQueueCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px border on pixel centres inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 16, 16);
  p.fillPath(shape, palette::white);
  p.setPen(QPen(palette::borderLight, 1));
  p.drawPath(shape);
}

}  // namespace vexo
