/*
 * Declares one sidebar entry widget that holds hover, selection and expanded state, an icon, a
 * label and a tap callback; the logout flag only changes its lit colour.
 */
#pragma once

#include <QWidget>
#include <functional>

#include "controls/home_widgets.h"
#include "controls/look/icons.h"

class QVariantAnimation;

namespace vexo {

// One entry of the sidebar (`_SidebarItem`): lit while selected or under the
// pointer; the label only while expanded.
class SidebarItem : public QWidget {
  Q_OBJECT
 public:
  SidebarItem(Icon icon, QString label, bool isLogout, std::function<void()> onTap,
              QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setExpanded(bool expanded);
  bool isSelected() const { return isSelected_; }
  bool isExpanded() const { return isExpanded_; }
  bool isHovered() const { return isHovered_; }
  // Lit drives both the icon and label colours; hover lights an item just as selection does.
  bool isLit() const { return isSelected_ || isHovered_; }
  bool isLogout() const { return isLogout_; }
  const QString& label() const { return label_; }
  QColor iconColor() const;
  bool showsLabel() const { return isExpanded_; }
  // Fixed row height, which the sidebar also uses to step its items 6 apart.
  static constexpr int kHeight = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void animateBackground();
  Icon icon_;
  QString label_;
  bool isSelected_ = false;
  bool isExpanded_ = true;
  bool isLogout_;
  bool isHovered_ = false;
  std::function<void()> onTap_;
  qreal background_ = 0;  // 0 none, 0.08 hovered, 0.16 selected (white)
  QVariantAnimation* backgroundAnimation_;
};

}  // namespace vexo
