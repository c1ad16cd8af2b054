#pragma once

#include <QWidget>

namespace vexo {

// The dark header card of the offline home: "OFFLINE WORKSPACE" above
// "Vexo Local Explorer", the number of folders at the right and, under a
// divider, the sync folder's path on one line.
class OfflineHeaderCard : public QWidget {
  Q_OBJECT
 public:
  explicit OfflineHeaderCard(QWidget* parent = nullptr);
  void setContent(int folderCount, const QString& path);
  QString badgeText() const { return badge_; }
  QString pathText() const { return path_; }
  static constexpr int kHeight = 150;
  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString badge_;
  QString path_;
};

}  // namespace vexo
