#pragma once

#include <QWidget>

#include "controls/look/icons.h"

class QLabel;

namespace vexo {

// One feature row: the icon in a rounded tile, the title above the subtitle.
class FeatureItem : public QWidget {
  Q_OBJECT
 public:
  FeatureItem(Icon icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void setCompact(bool compact);

 private:
  QWidget* tile_;
  IconView* icon_;
  QLabel* title_;
  QLabel* subtitle_;
};

}  // namespace vexo
