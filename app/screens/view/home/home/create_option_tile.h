#pragma once

#include <QAbstractButton>

#include "controls/home_widgets.h"
#include "view/home/home/home_records.h"

namespace vexo {

// One choice of the create dialog: a large tile with the kind's icon and label.
class CreateOptionTile : public QAbstractButton {
  Q_OBJECT
 public:
  CreateOptionTile(const home_records::CreateOption& option, QWidget* parent = nullptr);
  const home_records::CreateOption& option() const { return option_; }
  QSize sizeHint() const override { return {216, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  home_records::CreateOption option_;
  bool hovered_ = false;
};

}  // namespace vexo
