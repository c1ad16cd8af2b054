#pragma once

#include "controls/look/icons.h"
#include "view/browser/browser_button.h"
#include "view/browser/browser_look.h"

namespace vexo {

// An icon alone on a clear ground with a tooltip (the pages' back arrow,
// the search field's clear button). While the pointer is over it a pale
// grey ground fades in behind the icon, on the folders page with a light
// grey border as well.
class HoverIconButton : public BrowserButton {
  Q_OBJECT
 public:
  HoverIconButton(BrowserLook look, Icon icon, std::function<void()> onTap, const QString& tooltip,
                  QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BrowserLook look_;
  Icon icon_;
};

}  // namespace vexo
