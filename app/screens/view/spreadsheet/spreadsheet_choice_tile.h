#pragma once

#include <QAbstractButton>

#include "controls/look/icons.h"

namespace vexo {

// One choice of the spreadsheet dialogs: an icon on a tinted tile, a label
// and, at times, a line describing it. The chosen tile is highlighted in the
// accent colour; with a description (the duplicate's modes) it also shows a
// check in a filled circle. A click chooses it.
class SpreadsheetChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  SpreadsheetChoiceTile(Icon icon, QString label, QString description = {},
                        QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QString label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Icon icon_;
  QString label_;
  QString description_;
  bool hovered_ = false;
};

}  // namespace vexo
