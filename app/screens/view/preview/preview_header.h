#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "controls/look/icons.h"

class QLabel;
class QPushButton;

namespace vexo {

class ElidedLabel;

// The file preview's header, one row: a round back button; the file's name
// on one line over its kind (icon and extension in capitals, and for a PDF
// the page shown, "Page 2 of 9"); the actions Download, Share and Open. In
// compact mode (a narrow screen) each action is a round icon button whose
// tooltip is its label. While busy the back button and the actions are
// disabled.
class PreviewHeader : public QWidget {
  Q_OBJECT
 public:
  struct Kind {
    Icon icon;
    QColor color;
    QString extension;  // without the dot, any case
  };
  PreviewHeader(const QString& name, const Kind& kind, QWidget* parent = nullptr);

  void setBusy(bool busy);
  // Shows "Page <current> of <count>"; hidden while `count` is 0.
  void setPage(int current, int count);
  void setCompact(bool compact);
  bool isCompact() const { return compact_; }

  QPushButton* backButton() const { return back_; }
  // Download, Share, Open in that order.
  const QList<QPushButton*>& actions() const { return actions_; }
  QString pageText() const;

 signals:
  void backRequested();
  void downloadRequested();
  void shareRequested();
  void openRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* addAction(const QString& label, Icon icon, bool primary);
  void styleAction(QPushButton* button);

  bool compact_ = false;
  QPushButton* back_ = nullptr;
  ElidedLabel* name_ = nullptr;
  QLabel* pageDot_ = nullptr;
  QLabel* page_ = nullptr;
  QList<QPushButton*> actions_;
  QWidget* actionRow_ = nullptr;
};

}  // namespace vexo
