/*
 * Shows one grid image large over a shaded backdrop that fills the window. The constructor builds
 * a panel of a top bar, a stage and a bottom bar. The stage holds the viewer, the spinner and the
 * failure box, and place shows only the one that matches state_. The picture is first asked for on
 * the first show, and again on each pictureReady for this reference, until it is shown or has
 * failed. place sizes the stage and centres the panel after each state change and resize. Buttons
 * and clicks on the backdrop only emit signals.
 */
#include "view/spreadsheet/image_preview_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/image_viewer.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "services/media/grid_image_loader.h"

namespace vexo {
namespace {

constexpr int kBarHeight = 52;
constexpr int kMinPanelWidth = 360;
// The navigator's barrier already darkens the window (black, alpha 138 of
// 255); over it the backdrop adds what makes black at 87 % in all.
constexpr qreal kBarrierShade = 138.0 / 255.0;
constexpr qreal kBackdropShade = 0.87;
// Two black layers combine as 1 - (1 - a)(1 - b). With a ≈ 0.541, b = 1 - 0.13 / 0.459 ≈ 0.717,
// which gives 0.87 in all.
const qreal kOwnShade = 1.0 - (1.0 - kBackdropShade) / (1.0 - kBarrierShade);

QPushButton* barButton(Icon icon, const QString& text, const QColor& color, QWidget* parent) {
  auto* button = new QPushButton(icons::icon(icon, color, 18), text, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::buttonLabel());
  button->setIconSize(QSize(18, 18));
  button->setFixedHeight(36);
  button->setStyleSheet(
      palette::sheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                    " color: @1; padding: 0 14px; border-radius: 8px; }"
                                    "QPushButton:hover { background: @whiteGlass; }"),
                     {color}));
  return button;
}

QWidget* darkBar(QWidget* parent, const QString& objectName) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(objectName);
  bar->setFixedHeight(kBarHeight);
  bar->setAttribute(Qt::WA_StyledBackground);
  // The ID selector styles only the bar itself, not the buttons inside it.
  bar->setStyleSheet(
      palette::sheet(QStringLiteral("#%1 { background: @gray900; }").arg(objectName)));
  return bar;
}

}  // namespace

ImagePreviewDialog::ImagePreviewDialog(GridImageLoader* loader, QString reference, QString caption,
                                       QWidget* parent)
    : QWidget(parent), loader_(loader), reference_(std::move(reference)) {
  setObjectName(QStringLiteral("ImagePreviewDialog"));
  // With a translucent background, the backdrop is only what paintEvent fills.
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("imagePreviewPanel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* top = darkBar(panel_, QStringLiteral("imagePreviewTopBar"));
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(18, 0, 8, 0);
  caption_ = new QLabel(caption, top);
  caption_->setObjectName(QStringLiteral("imagePreviewCaption"));
  // Plain text format shows any markup characters in the caption as typed.
  caption_->setTextFormat(Qt::PlainText);
  caption_->setFont(text_styles::largeLabel());
  caption_->setStyleSheet(palette::sheet(QStringLiteral("color: @white;")));
  topRow->addWidget(caption_, 1);
  close_ = barButton(Icon::close, QString(), palette::white, top);
  close_->setObjectName(QStringLiteral("imagePreviewClose"));
  close_->setToolTip(QStringLiteral("Close"));
  topRow->addWidget(close_);
  column->addWidget(top);

  stage_ = new QWidget(panel_);
  stage_->setObjectName(QStringLiteral("imagePreviewStage"));
  // The stage is centred because the panel can be wider than it (at least 360 px).
  column->addWidget(stage_, 0, Qt::AlignHCenter);
  viewer_ = new ImageViewer(stage_);
  // The viewer stays hidden until a picture is shown; place sets visibility after that.
  viewer_->hide();
  spinner_ = new Spinner(36, palette::white, 3, stage_);
  failure_ = new QWidget(stage_);
  failure_->setObjectName(QStringLiteral("imagePreviewFailure"));
  failure_->setAttribute(Qt::WA_StyledBackground);
  failure_->setStyleSheet(
      palette::sheet(QStringLiteral("#imagePreviewFailure { background: @gray800; }")));
  failure_->setFixedSize(kFailureSize);
  auto* failureColumn = new QVBoxLayout(failure_);
  failureColumn->setAlignment(Qt::AlignCenter);
  failureColumn->setSpacing(10);
  failureColumn->addWidget(new IconView(Icon::brokenImage, 48, palette::gray400, failure_), 0,
                           Qt::AlignHCenter);
  auto* failureText = new QLabel(QStringLiteral("Failed to load"), failure_);
  failureText->setObjectName(QStringLiteral("imagePreviewFailureText"));
  failureText->setFont(text_styles::fieldText());
  failureText->setStyleSheet(palette::sheet(QStringLiteral("color: @gray300;")));
  failureColumn->addWidget(failureText, 0, Qt::AlignHCenter);
  failure_->hide();

  QWidget* bottom = darkBar(panel_, QStringLiteral("imagePreviewBottomBar"));
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(12, 0, 12, 0);
  bottomRow->setSpacing(8);
  bottomRow->addStretch(1);
  change_ = barButton(Icon::edit, QStringLiteral("Change"), palette::white, bottom);
  change_->setObjectName(QStringLiteral("imagePreviewChange"));
  remove_ = barButton(Icon::deleteOutline, QStringLiteral("Remove"), palette::red400, bottom);
  remove_->setObjectName(QStringLiteral("imagePreviewRemove"));
  bottomRow->addWidget(change_);
  bottomRow->addWidget(remove_);
  bottomRow->addStretch(1);
  column->addWidget(bottom);

  connect(close_, &QPushButton::clicked, this, &ImagePreviewDialog::closeRequested);
  connect(change_, &QPushButton::clicked, this, &ImagePreviewDialog::changeRequested);
  connect(remove_, &QPushButton::clicked, this, &ImagePreviewDialog::removeRequested);
  // With no loader, load marks the dialog failed. pictureReady for other references is ignored.
  if (loader_)
    connect(loader_, &GridImageLoader::pictureReady, this, [this](const QString& reference) {
      if (reference == reference_) load();
    });
  // The first place, while loading, shows the spinner in a stage of the failure size.
  place();
}

QString ImagePreviewDialog::caption() const { return caption_->text(); }

// As large as the navigator lets it be: the backdrop covers the window.
QSize ImagePreviewDialog::sizeHint() const { return {100000, 100000}; }

QSize ImagePreviewDialog::windowSize() const {
  const QWidget* top = window();
  // When this widget is itself the window, its own size is used.
  return top && top != this ? top->size() : size();
}

QSize ImagePreviewDialog::pictureBox() const {
  const QSize window = windowSize();
  // Worked example: in a 1400 x 900 window at full size, inner = 900 - 80 - 104 = 716. The box is
  // min(980, 1320) x min(630, 716), which is 980 x 630. qMax(1, …) keeps the box non-empty in tiny
  // windows.
  const int inner = qMax(1, height() - 2 * kEdge - 2 * kBarHeight);
  return {qMax(1, qMin(int(window.width() * kPictureShare), width() - 2 * kEdge)),
          qMax(1, qMin(int(window.height() * kPictureShare), inner))};
}

void ImagePreviewDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // requested_ limits this direct request to the first show; later arrivals come through
  // pictureReady.
  if (!requested_) {
    requested_ = true;
    load();
  }
}

void ImagePreviewDialog::load() {
  // Once the state is shown or failed, later pictureReady signals change nothing.
  if (state_ != State::loading) return;
  if (!loader_) {
    state_ = State::failed;
    place();
    return;
  }
  const QSize box = pictureBox();
  const qreal ratio = devicePixelRatioF();
  // The request is in device pixels, so high-DPI screens get a sharp picture, e.g. a 980 x 630 box
  // at ratio 2 asks for 1960 x 1260.
  const GridImageLoader::Picture picture =
      loader_->picture(reference_, box * ratio, GridImageLoader::Fit::contain);
  // While the loader is still loading, the spinner stays and pictureReady will call load again.
  if (picture.state == GridImageLoader::State::loading) return;
  if (picture.state == GridImageLoader::State::failed) {
    state_ = State::failed;
  } else {
    state_ = State::shown;
    // The size is converted to logical pixels and shrunk to the box, keeping aspect if it
    // overflows. For example, 2000 x 1000 at ratio 1 in 980 x 630 becomes 980 x 490.
    QSize natural = (QSizeF(picture.image.size()) / ratio).toSize();
    if (natural.width() > box.width() || natural.height() > box.height())
      natural = natural.scaled(box, Qt::KeepAspectRatio);
    // expandedTo keeps the shown size at least 1 x 1.
    shownSize_ = natural.expandedTo(QSize(1, 1));
    viewer_->showImage(picture.image);
  }
  place();
}

void ImagePreviewDialog::place() {
  spinner_->setVisible(state_ == State::loading);
  failure_->setVisible(state_ == State::failed);
  viewer_->setVisible(state_ == State::shown);
  // Loading and failed both use the 300 x 200 stage, so the spinner is centred in the same box the
  // failure later fills.
  const QSize stage = state_ == State::shown ? shownSize_ : kFailureSize;
  stage_->setFixedSize(stage);
  viewer_->setGeometry(QRect(QPoint(0, 0), stage));
  failure_->move(0, 0);
  spinner_->move((stage.width() - spinner_->width()) / 2,
                 (stage.height() - spinner_->height()) / 2);
  // The panel is at least 360 px wide but no wider than this widget less 80, and never below 1.
  // For example, a 300 px picture sits in a 360 px panel.
  const int width = qMin(qMax(stage.width(), kMinPanelWidth), qMax(1, this->width() - 2 * kEdge));
  // The two 52 px bars add 104 px to the stage height.
  const int height = stage.height() + 2 * kBarHeight;
  panel_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ImagePreviewDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ImagePreviewDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The backdrop is black at about 71.7 % alpha, drawn over the navigator's barrier.
  painter.fillRect(rect(), palette::withAlpha(palette::black, kOwnShade));
}

void ImagePreviewDialog::mousePressEvent(QMouseEvent* event) {
  // The backdrop around the picture closes it, as a barrier does.
  if (!panel_->geometry().contains(event->position().toPoint())) emit closeRequested();
  // The press is accepted whether or not it closed the dialog, so it does not pass on to the
  // parent.
  event->accept();
}

}  // namespace vexo
