#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>

class QLabel;
class QPushButton;

namespace vexo {

class IconView;

// Where a run writes: a folder icon (filled once a folder is chosen, open
// while none is), "Selected folder" or "No folder selected", the full path
// (or "Click Browse to select") on one line, and "Browse", which opens the
// platform's directory chooser. A chosen folder replaces the earlier one; a
// cancelled chooser changes nothing.
class DestinationCard : public QFrame {
  Q_OBJECT
 public:
  explicit DestinationCard(QWidget* parent = nullptr);
  QString path() const { return path_; }
  void setPath(const QString& path);

 signals:
  void pathChanged(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> browse();
  void showPath();

  QString path_;
  IconView* icon_;
  QLabel* caption_;
  QLabel* pathLabel_;
  QPushButton* browse_;
};

}  // namespace vexo
