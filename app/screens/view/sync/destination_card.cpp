/*
 * Builds the card that shows and picks the folder a run writes to. The constructor lays out an
 * icon tile, a caption and a path label, and a Browse button, then draws the empty state once.
 * setPath stores a different folder, redraws and emits pathChanged. browse awaits the platform
 * directory chooser and passes a non-empty pick to setPath. The path text is elided to the label's
 * width, so it is redrawn on every resize as well.
 */
#include "view/sync/destination_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/platform/file_dialogs.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

DestinationCard::DestinationCard(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("destinationCard"));
  setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#destinationCard { background: @white; border: 1px solid @slate200;"
                     " border-radius: 14px; }")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 16, 16, 16);
  row->setSpacing(14);
  auto* tile = new QFrame(this);
  tile->setObjectName(QStringLiteral("destinationTile"));
  tile->setFixedSize(44, 44);
  tile->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#destinationTile { background: @tealMist; border-radius: 10px; }")));
  auto* tileLayout = new QHBoxLayout(tile);
  tileLayout->setContentsMargins(10, 10, 10, 10);
  icon_ = new IconView(Icon::folderOpen, 24, palette::richBlack, tile);
  tileLayout->addWidget(icon_);
  row->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("destinationCaption"));
  caption_->setFont(text_styles::buttonLabel());
  caption_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate900;")));
  texts->addWidget(caption_);
  pathLabel_ = new QLabel(this);
  pathLabel_->setObjectName(QStringLiteral("destinationPath"));
  pathLabel_->setFont(text_styles::caption().font());
  pathLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate500;")));
  pathLabel_->setMinimumWidth(40);
  // With the Ignored horizontal policy a long path cannot widen the card; the layout gives the
  // label whatever width is left, and showPath elides the text to fit it.
  pathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(pathLabel_);
  row->addLayout(texts, 1);
  browse_ = new QPushButton(QStringLiteral("Browse"), this);
  browse_->setObjectName(QStringLiteral("browseButton"));
  browse_->setCursor(Qt::PointingHandCursor);
  browse_->setFixedHeight(40);
  browse_->setFont(text_styles::buttonLabel());
  browse_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @white; background: @richBlack; border: none; border-radius: 10px;"
      " padding: 0 20px; } QPushButton:hover { background: @richBlackHover; }")));
  // browse is called on each click; the lambda ignores the task it returns.
  connect(browse_, &QPushButton::clicked, this, [this] { browse(); });
  row->addWidget(browse_);
  // Fills the labels for the empty path, so the card starts in its no-folder state before any
  // setPath.
  showPath();
}

void DestinationCard::setPath(const QString& path) {
  // An equal path returns here, so repeated calls neither redraw nor emit pathChanged.
  if (path == path_) return;
  path_ = path;
  showPath();
  emit pathChanged(path_);
}

QCoro::Task<void> DestinationCard::browse() {
  // The card can be destroyed while the chooser is open; the guarded pointer then turns null, and
  // the check after the await stops setPath on a dead widget.
  QPointer<DestinationCard> self(this);
  std::optional<QString> picked;
  try {
    picked = co_await FileDialogs::getDirectoryPath();
  } catch (const std::exception& e) {
    // A failing chooser is logged, and the path stays as it was.
    log(lcSync(), QStringLiteral("Directory chooser failed: ") + describeFailure(e));
    co_return;
  }
  // A destroyed card, a cancelled chooser (no value) or an empty result all leave the path
  // untouched.
  if (!self || !picked || picked->isEmpty()) co_return;
  setPath(*picked);
}

void DestinationCard::showPath() {
  const bool chosen = !path_.isEmpty();
  icon_->setIcon(chosen ? Icon::folderFilled : Icon::folderOpen);
  caption_->setText(chosen ? QStringLiteral("Selected folder")
                           : QStringLiteral("No folder selected"));
  const QString text = chosen ? path_ : QStringLiteral("Click Browse to select");
  // The tooltip gives the whole path that elision may cut; the placeholder gets no tooltip.
  pathLabel_->setToolTip(chosen ? path_ : QString());
  // The floor of 40 matches the label's minimum width, so a label not yet laid out (width 0) still
  // elides to 40 px rather than to nothing.
  pathLabel_->setText(pathLabel_->fontMetrics().elidedText(text, Qt::ElideRight,
                                                           std::max(40, pathLabel_->width())));
  // Keeps the unelided text in a property for code that needs the whole string whatever the width.
  pathLabel_->setProperty("fullText", text);
}

void DestinationCard::resizeEvent(QResizeEvent* event) {
  // The base handler runs first, so the label's new width is in place before showPath measures it.
  QFrame::resizeEvent(event);
  showPath();
}

}  // namespace vexo
