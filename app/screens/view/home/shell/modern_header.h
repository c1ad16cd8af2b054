#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "controls/toggle_switch.h"
#include "view/home/offline/task_indicator.h"
#include "view/home/shell/storage_bar.h"

class QLabel;
class QVariantAnimation;

namespace vexo {

class IconView;
class TaskIndicator;

// The storage card's figures from the store's two texts.
struct StorageFigures {
  QString text;      // "<used>/<total> GB", the texts as the store holds them
  double share = 0;  // used / total within 0 and 1; 0 when the total is not above 0
  int percent = 0;   // share x 100 to the nearest whole number
};
// A text that is no number reads as 0.
StorageFigures storageFigures(const QString& usedText, const QString& totalText);

// The header of the main view (`_ModernHeader`): "Vexo Console", the storage
// card, the online/offline mode card with its switch, and the avatar; before
// them the indicator of the background copy tasks while there are any to
// follow.
class ModernHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ModernHeader(QWidget* parent = nullptr);
  // Reads the store again.
  void refresh();

  QLabel* storageText() const { return storageText_; }
  QLabel* storagePercent() const { return storagePercent_; }
  StorageBar* storageBar() const { return storageBar_; }
  QLabel* modeText() const { return modeText_; }
  IconView* modeIcon() const { return modeIcon_; }
  ToggleSwitch* modeSwitch() const { return switch_; }
  // The background copy tasks; the main view feeds it and handles its click.
  TaskIndicator* taskIndicator() const { return taskIndicator_; }
  static constexpr int kHeight = 72;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildStorageCard();
  QWidget* _buildModeCard();
  QWidget* _buildProfileAvatar();

  QLabel* storageText_;
  QLabel* storagePercent_;
  StorageBar* storageBar_;
  QLabel* modeText_;
  IconView* modeIcon_;
  ToggleSwitch* switch_;
  TaskIndicator* taskIndicator_;
};

}  // namespace vexo
