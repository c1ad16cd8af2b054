#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace vexo {

// A translucent layer over the whole of its parent while the parent is busy:
// a spinner in the middle and, under it, a line of text when there is one.
// It follows its parent's size, stays on top while shown, and takes the
// clicks and the wheel, so nothing under it is reached.
class Veil : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QColor wash;  // the layer's colour, with its opacity
    int spinnerSize;
    QColor spinnerColor;
    qreal spinnerStroke;
    int textSize;  // Satoshi, weight 600
    QColor textColor;
    int spacing;      // between spinner and text; -1 for the style's own
    bool takesFocus;  // keeps keys from the field under it as well
  };
  // Dark, over a form while it saves.
  static const Look& dim();
  // Nearly opaque white, over a page while it works.
  static const Look& frosted();
  // As `frosted`, with a larger spinner and text, over a whole tab.
  static const Look& frostedLarge();
  // Lighter, a black spinner and no text, over a list while it loads.
  static const Look& hazy();

  // Hidden until shown; `text` "" shows the spinner alone.
  Veil(const Look& look, const QString& text, QWidget* parent);
  // The line under the spinner ("" hides it).
  void setText(const QString& text);
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QColor wash_;
  bool takesFocus_;
  QLabel* text_;
};

}  // namespace vexo
