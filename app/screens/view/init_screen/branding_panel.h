#pragma once

#include <QLineF>
#include <QList>
#include <QWidget>

#include "controls/look/icons.h"
#include "view/init_screen/feature_item.h"

class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace vexo {

// The texts of the three account screens' branding panes.
enum class BrandingVariant { signIn, signUp, passwordReset };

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
