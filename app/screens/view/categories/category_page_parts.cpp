/*
 * Builds the parts shared by both category list pages. body stacks its pages in a fixed order:
 * loading at 0, empty at 1, the scrolling list at 2, and the failure view at 3 only when a retry
 * is given. Callers switch pages either by widget or by these indexes. The list layout always ends
 * with a stretch that keeps rows at the top. clearRows removes everything before that stretch, so
 * new rows must be inserted ahead of it.
 */
#include "view/categories/category_page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/kit_button.h"
#include "controls/load_failure_view.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/no_page_found.h"
#include "controls/rounded_panel.h"
#include "controls/spinner.h"

namespace vexo::category_page_parts {

QWidget* searchField(const QString& name, const QString& hint, QLineEdit** edit, QWidget* parent) {
  auto* box = new RoundedPanel(12, palette::white, palette::slate200, parent);
  box->setFixedHeight(48);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  row->addWidget(new IconView(Icon::search, 20, palette::slate400, box));
  auto* line = new QLineEdit(box);
  line->setObjectName(name);
  line->setPlaceholderText(hint);
  line->setFrame(false);
  line->setFont(text_styles::categoryLine());
  line->setStyleSheet(
      palette::sheet(QStringLiteral("QLineEdit { background: transparent; color: @black; }")));
  row->addWidget(line, 1);
  *edit = line;
  return box;
}

Body body(const QString& emptyTitle, const QString& emptySubtitle, const QString& emptyImage,
          QWidget* parent, std::function<void()> onRetry) {
  Body b;
  b.stack = new QStackedWidget(parent);

  b.loading = new QWidget(b.stack);
  auto* loadingLayout = new QVBoxLayout(b.loading);
  auto* spinner = new Spinner(32, palette::steelBlue, 3.0, b.loading);
  spinner->setObjectName(QStringLiteral("listSpinner"));
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  b.stack->addWidget(b.loading);

  auto* empty = new NoPageFound(emptyTitle, emptySubtitle, emptyImage, b.stack);
  empty->setObjectName(QStringLiteral("emptyBlock"));
  // Below the page's tools and table header there is little height in a
  // laptop's window: the picture gives way, the texts stay in view.
  empty->setPictureFitsHeight(true);
  b.empty = empty;
  b.stack->addWidget(b.empty);

  auto* scroll = new QScrollArea(b.stack);
  scroll->setFrameShape(QFrame::NoFrame);
  // The row container follows the viewport's width, and with the horizontal bar off the rows never
  // scroll sideways.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  b.list = new QWidget(scroll);
  b.list->setObjectName(QStringLiteral("listRows"));
  b.list->setStyleSheet(QStringLiteral("#listRows { background: transparent; }"));
  b.rows = new QVBoxLayout(b.list);
  b.rows->setContentsMargins(0, 0, 0, 0);
  b.rows->setSpacing(8);
  // Added first and never removed; rows are inserted before it, so it stays last.
  b.rows->addStretch(1);
  scroll->setWidget(b.list);
  // The viewport draws no background, so the page colour shows between the rows.
  scroll->viewport()->setAutoFillBackground(false);
  b.stack->addWidget(scroll);

  // Without onRetry, failure stays null and the stack has only three pages.
  if (onRetry) {
    b.failure = new LoadFailureView(std::move(onRetry), b.stack);
    b.failure->setObjectName(QStringLiteral("listFailure"));
    b.failure->label()->setObjectName(QStringLiteral("listFailureText"));
    b.failure->retryButton()->setObjectName(QStringLiteral("listRetry"));
    b.stack->addWidget(b.failure);
  }
  return b;
}

void clearRows(const Body& body) {
  // Stops at one item: the trailing stretch added by body.
  while (body.rows->count() > 1) {
    QLayoutItem* item = body.rows->takeAt(0);
    if (QWidget* w = item->widget()) {
      // Hidden at once because deleteLater destroys the widget only back in the event loop; until
      // then it would still show.
      w->hide();
      w->deleteLater();
    }
    // Deletes only the layout item; the widget goes by deleteLater.
    delete item;
  }
}

}  // namespace vexo::category_page_parts
