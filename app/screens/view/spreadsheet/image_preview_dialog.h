#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vexo {

class GridImageLoader;
class ImageViewer;
class Spinner;

// The large view of an image cell's picture over a dark backdrop (black at
// 87 %), 40 from the window's edges: a dark bar with the caption
// ("<column> - Row <n>") and a close button; the picture fitted whole, at
// most 70 % of the window's width and height, which the wheel zooms and a
// drag pans (a white spinner while it loads; a dark grey 300 x 200 box with
// a broken picture and "Failed to load" when it cannot be); a dark bar with
// "Change" and "Remove" (red). The caller closes it and acts.
class ImagePreviewDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEdge = 40;
  static constexpr qreal kPictureShare = 0.7;
  static constexpr QSize kFailureSize{300, 200};

  enum class State { loading, shown, failed };

  ImagePreviewDialog(GridImageLoader* loader, QString reference, QString caption,
                     QWidget* parent = nullptr);

  State state() const { return state_; }
  QString caption() const;
  QPushButton* closeButton() const { return close_; }
  QPushButton* changeButton() const { return change_; }
  QPushButton* removeButton() const { return remove_; }
  ImageViewer* viewer() const { return viewer_; }
  // The bars and the picture, placed in the middle of the backdrop.
  QWidget* panel() const { return panel_; }

  QSize sizeHint() const override;

 signals:
  void closeRequested();
  void changeRequested();
  void removeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The window whose share bounds the picture.
  QSize windowSize() const;
  QSize pictureBox() const;
  void load();
  void place();

  QPointer<GridImageLoader> loader_;
  QString reference_;
  State state_ = State::loading;
  QSize shownSize_;
  QWidget* panel_ = nullptr;
  QLabel* caption_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* remove_ = nullptr;
  QWidget* stage_ = nullptr;
  ImageViewer* viewer_ = nullptr;
  Spinner* spinner_ = nullptr;
  QWidget* failure_ = nullptr;
  bool requested_ = false;
};

}  // namespace vexo
