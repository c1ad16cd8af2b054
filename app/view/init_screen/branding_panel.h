#pragma once

#include <QLineF>
#include <QList>
#include <QWidget>

#include "controls/app_icons.h"

class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace vexo {

// The texts of the three account screens' branding panes.
enum class BrandingVariant { signIn, signUp, passwordReset };

// The faint grid behind the branding pane: vertical lines every 40 pixels
// from x = 0 while x < width, then horizontal lines every 40 from y = 0 while
// y < height; 1 pixel wide, white at 3% opacity.
class GridPainter {
 public:
  static QList<QLineF> lines(const QSizeF& size);
  static void paint(QPainter& painter, const QSizeF& size);
};

// One feature row: the icon in a rounded tile, the title above the subtitle.
class FeatureItem : public QWidget {
  Q_OBJECT
 public:
  FeatureItem(AppIcon icon, const QString& title, const QString& subtitle,
              QWidget* parent = nullptr);
  void setCompact(bool compact);

 private:
  QWidget* tile_;
  IconView* icon_;
  QLabel* title_;
  QLabel* subtitle_;
};

// The dark pane beside the account forms: "Vexo", the badge "Data Management
// Tool", the two-line headline, the description and three feature rows over
// a diagonal gradient and the grid. Only the sign-in variant has a compact
// mode (its space narrower than 520 or lower than 760) and scrolls; the
// others keep the regular sizes and centre their column vertically.
class BrandingPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BrandingPanel(BrandingVariant variant, QWidget* parent = nullptr);
  BrandingVariant variant() const { return variant_; }
  bool isCompact() const { return compact_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyCompact(bool compact);

  BrandingVariant variant_;
  bool compact_ = false;
  QVBoxLayout* column_;
  QLabel* name_;
  QLabel* badge_;
  QLabel* headline_;
  QLabel* description_;
  QList<FeatureItem*> features_;
  QList<QSpacerItem*> gaps_;
};

}  // namespace vexo
